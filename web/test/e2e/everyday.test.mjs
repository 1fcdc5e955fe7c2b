// The page as people use it every day, in Debian's chromium: a chart whose
// axis labels are never cut (negative and 32-bit values, narrow screens, one
// sample or a million) and are written in the page's language; every text
// following the language chosen; the bad frames one click away among 17 000;
// nothing of the user's input lost when the page replaces it; pastes; errors
// that look like errors and are explained; a small screen without sideways
// scrolling. Screenshots go to WEB_SCREENSHOTS.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { loadCore } from '../../src/core.js';
import { containerParts, toHex } from '../../src/engine.js';
import { build, decode, driver, openPage, shots, tableRows, useBrowser } from './driver.mjs';

useBrowser();
const core = await loadCore(readFileSync(path.join(build, 'delta.wasm')));
const hex = (values, width) => toHex(core.encode(values, width).bytes);

// Whole numbers as each language writes them (French groups with a narrow
// no-break space, U+202F; English with a comma).
const WRITTEN = { fr: /^-?\d{1,3}(\u202f\d{3})*$/, en: /^-?\d{1,3}(,\d{3})*$/ };
const fr = (s) => s.replace(/ /g, '\u202f');

// The chart's axis labels as drawn, measured in the page in the axes' font,
// with the room each has: a y label is drawn right-aligned against the tick,
// after the axis title; an x label is centred on its tick, inside the canvas.
async function axisLabels(page) {
  return page.evaluate(() => {
    const c = window.deltaWorkbench.chart();
    const ctx = document.createElement('canvas').getContext('2d');
    ctx.font = c.font;
    const labels = (axis) => axis.values.map((text, i) => ({ text, width: ctx.measureText(text ?? '').width, at: axis.positions[i] }))
      .filter((l) => l.text != null);
    const [x, y] = c.axes;
    return {
      y: labels(y),
      yRoom: c.plot.left - y.labelSize - y.tick - y.gap,
      yTitle: y.label,
      x: labels(x).map((l) => ({ ...l, at: c.plot.left + l.at })),
      canvas: c.width,
      box: document.getElementById('chart').clientWidth,
    };
  });
}

function assertLabelsWhole(a, lang, context) {
  assert.ok(a.canvas <= a.box, `${context}: the chart (${a.canvas} px) fits its box (${a.box} px)`);
  assert.ok(a.y.length >= 2, context);
  for (const l of [...a.y, ...a.x]) assert.match(l.text, WRITTEN[lang], context);
  for (const l of a.y) assert.ok(l.width <= a.yRoom, `${context}: y label "${l.text}" ${l.width} px in ${a.yRoom} px`);
  for (const l of a.x) {
    assert.ok(l.at - l.width / 2 >= 0 && l.at + l.width / 2 <= a.canvas, `${context}: x label "${l.text}" at ${l.at} px`);
  }
  for (let i = 1; i < a.x.length; i++) {
    const [p, q] = [a.x[i - 1], a.x[i]];
    assert.ok(q.at - p.at >= (p.width + q.width) / 2, `${context}: x labels "${p.text}" and "${q.text}" overlap`);
  }
}

describe('the page every day (loopback server)', () => {
  test('chart axes: labels of negative and 32-bit samples whole at every width, in each language', async () => {
    const cases = [
      // [width, two series, labels that must be there, in French]
      [8, [[0, 12, 255, 128, 3, 200, 40], [255, 250, 0, 64, 255, 1, 90]], ['0', '250']],
      [16, [[0, -15000, -3161, 12000, 3161, -7000, 10000, 5], [100, 3000, -12000, -800, 9000, 0, -4000, 15]], ['-15 000', '10 000']],
      [32, [[0, -2147483648, 2147483647, -15000, 1000000000, -999999999, 3161], [-5, 7, 1500000000, -1500000000, 0, 3, 2]],
        ['-2 000 000 000', '2 000 000 000']],
    ];
    const page = await openPage('http');
    for (const [width, series, wanted] of cases) {
      await decode(page, series.map((s) => hex(s, width)).join('\n'), width);
      for (const viewport of [1200, 700, 420, 340]) {
        await page.setViewportSize({ width: viewport, height: 900 });
        await page.waitForFunction((w) => window.deltaWorkbench.chart().width === document.getElementById('chart').clientWidth
          || document.getElementById('chart').clientWidth < 160, viewport);
        for (const lang of ['fr', 'en']) {
          if (lang === 'en') await page.selectOption('#lang', 'en');
          const a = await axisLabels(page);
          const context = `${width} bits, ${viewport} px, ${lang}`;
          assertLabelsWhole(a, lang, context);
          const texts = a.y.map((l) => l.text);
          for (const w of wanted) assert.ok(texts.includes(lang === 'fr' ? fr(w) : w.replace(/ /g, ',')), `${context}: ${w} in ${texts}`);
          assert.equal(a.yTitle, lang === 'fr' ? 'Valeur' : 'Value');
          if (viewport === 1200 && lang === 'fr') {
            await page.locator('#chart').scrollIntoViewIfNeeded();
            await page.locator('#chart').screenshot({ path: path.join(shots, `chart-${width}.png`) });
          }
          if (viewport === 420 && lang === 'fr' && width === 32) {
            await page.locator('#chart').screenshot({ path: path.join(shots, 'chart-32-420px.png') });
          }
          if (lang === 'en') await page.selectOption('#lang', 'fr');
        }
      }
      await page.setViewportSize({ width: 1200, height: 900 });
    }
    // The legend and the summary under the chart write the values the same way.
    assert.match(await page.textContent('#chart-summary'), new RegExp(`mesures de ${fr('-2 147 483 648')} à ${fr('2 147 483 647')}`));
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('chart: readable with one sample and with a million', async () => {
    const page = await openPage('http');
    await decode(page, hex([-15000], 16), 16);
    let a = await axisLabels(page);
    assertLabelsWhole(a, 'fr', 'one sample');
    assert.ok(a.y.some((l) => l.text === fr('-15 000')), a.y.map((l) => l.text).join(' | '));
    assert.deepEqual(a.x.map((l) => l.text), ['0']);
    await page.locator('#chart').screenshot({ path: path.join(shots, 'chart-one-sample.png') });

    // A million 32-bit samples, in a container file.
    const values = Array.from({ length: 1_000_000 }, (_, i) => Math.round(Math.sin(i / 5000) * 2e9));
    values[500_000] = -2147483648;
    const file = Buffer.concat(containerParts(core, [core.encode(values, 32).bytes], 32).map((p) => Buffer.from(p)));
    await page.setInputFiles('#file', { name: 'million.mvf', mimeType: 'application/octet-stream', buffer: file });
    await page.waitForSelector('#file-state:not([hidden])');
    await page.evaluate(() => { document.getElementById('status').textContent = ''; });
    await page.click('#decode');
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Décodage terminé'));
    for (const viewport of [1200, 420]) {
      await page.setViewportSize({ width: viewport, height: 900 });
      await page.waitForFunction(() => window.deltaWorkbench.chart().width === document.getElementById('chart').clientWidth);
      a = await axisLabels(page);
      assertLabelsWhole(a, 'fr', `a million samples at ${viewport} px`);
      assert.ok(a.x.some((l) => /^\d{3}\u202f000$/.test(l.text)), a.x.map((l) => l.text).join(' | '));
    }
    assert.match(await page.textContent('#chart-summary'), /réduit aux minimums et maximums/);
    assert.match(await page.textContent('#chart-summary'), new RegExp(`de ${fr('-2 147 483 648')} à`));
    await page.locator('#chart').screenshot({ path: path.join(shots, 'chart-million-420px.png') });
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('bad frames: among 17 000 frames, the one invalid frame is one click away', async () => {
    const lines = Array.from({ length: 17000 }, () => '2A1D');
    lines[12344] = '2A 21 00 00'; // frame 12 345: an invalid code at 8 bits
    const page = await openPage('http');
    // Opened as a file: its text fills the input area (typed in, 85 kB would
    // take the test minutes).
    await page.setInputFiles('#file', { name: 'trames.txt', mimeType: 'text/plain', buffer: Buffer.from(lines.join('\n')) });
    await page.waitForFunction(() => document.getElementById('input').value.length > 80000);
    await page.selectOption('#width', '8');
    await page.click('#decode');
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Décodage terminé'));
    assert.match(await page.textContent('#summary'), new RegExp(`^${fr('17 000')} trame\\(s\\) : ${fr('16 999')} valide\\(s\\), 0 tronquée\\(s\\), 1 invalide\\(s\\), 0 erreur\\(s\\)`));
    const reached = async () => ({
      row: await page.$eval('#frames tbody tr.selected', (r) => Array.from(r.cells, (c) => c.textContent).slice(0, 3)),
      inspected: await page.inputValue('#inspect-frame'),
      reason: await page.textContent('#inspect-reason'),
      samples: await page.textContent('#samples caption'),
      chart: (await page.evaluate(() => window.deltaWorkbench.chart())).info.frames[0],
    });
    const there = {
      row: ['12345', '12345', 'invalide'],
      inspected: '12345',
      samples: 'Mesures de la trame 12345 (ligne 12345)',
      chart: 12344,
    };
    // One click on the summary's count.
    await page.click('#summary button[data-filter="invalid"]');
    let got = await reached();
    assert.deepEqual({ ...got, reason: undefined }, { ...there, reason: undefined });
    assert.match(got.reason, /Code invalide au bit 8/);
    assert.equal(await page.inputValue('#frames-filter'), 'invalid');
    assert.equal((await tableRows(page, 'frames')).length, 1);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.frame), '12344');
    assert.equal(await page.isVisible('#codes tbody tr.invalid'), true);

    // Or one click on "next bad frame", from the first frame of every frame.
    await page.selectOption('#frames-filter', 'all');
    await page.getByRole('button', { name: 'Voir la trame 1', exact: true }).click();
    await page.click('#bad-next');
    got = await reached();
    assert.deepEqual({ ...got, reason: undefined }, { ...there, reason: undefined });
    assert.match(await page.textContent('#frames-page'), /^Page 494 sur 680 — Trame 12345 : invalide\./);
    await page.screenshot({ path: path.join(shots, 'bad-frame.png') });
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('truncated and error counts lead to their frames; next and previous go round; errors explained with the line', async () => {
    const page = await openPage('http');
    const text = ['2A 1D', '21 00 00', 'zz', '2A 1D', '16 38 01', '2A 1 D', '21 00 00 00', '2A 1D 3'].join('\n');
    await decode(page, text, 16);
    assert.equal(await page.textContent('#summary button[data-filter="truncated"]'), '2 tronquée(s)');
    assert.equal(await page.textContent('#summary button[data-filter="error"]'), '3 erreur(s)');
    assert.equal(await page.locator('#summary button[data-filter="invalid"]').count(), 0); // nothing to go to
    const at = () => page.$eval('#frames tbody tr.selected td', (c) => c.textContent);
    await page.click('#summary button[data-filter="truncated"]');
    assert.equal(await at(), '2');
    assert.match(await page.textContent('#inspect-reason'), /^Trame tronquée/);
    // With the truncated ones shown, next and previous go through them only.
    const steps = [];
    for (const button of ['#bad-next', '#bad-next', '#bad-prev']) {
      await page.click(button);
      steps.push(await at());
    }
    assert.deepEqual(steps, ['7', '2', '7']);
    // Every bad frame, in order, round the end.
    await page.selectOption('#frames-filter', 'all');
    steps.length = 0;
    for (let k = 0; k < 6; k++) {
      await page.click('#bad-next');
      steps.push(await at());
    }
    assert.deepEqual(steps, ['8', '2', '3', '6', '7', '8']);
    // Each error explained in the inspector, with the line's text around it.
    const explained = [];
    await page.click('#summary button[data-filter="error"]');
    for (let k = 0; k < 3; k++) {
      explained.push([await at(), await page.textContent('#inspect-reason p'), await page.textContent('#inspect-reason pre'),
        await page.textContent('#inspect-reason mark'), await page.isHidden('#codes')]);
      await page.click('#bad-next');
    }
    assert.deepEqual(explained.map((e) => [e[0], e[2], e[3], e[4]]), [
      ['3', 'zz', 'z', true], ['6', '2A 1␣D', '␣', true], ['8', '2A 1D 3', '3', true],
    ]);
    assert.match(explained[0][1], /^Ligne 3, colonne 1 : le caractère « z » n’est ni un chiffre hexadécimal.*gardent leur numéro\.$/);
    assert.match(explained[1][1], /^Ligne 6, colonne 5 : un espace coupe une paire de chiffres/);
    assert.match(explained[2][1], /^Ligne 8, colonne 7 : ce chiffre n’a pas de partenaire/);
    // An error row has its inspect button too.
    await page.selectOption('#frames-filter', 'all');
    await page.getByRole('button', { name: 'Inspecter la trame 3' }).click();
    assert.match(await page.textContent('#inspect-reason'), /« z »/);
    await page.locator('#inspect-heading').scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(shots, 'error-explained.png') });
    // A file's error: why the container cannot be read.
    await page.setInputFiles('#file', { name: 'v2.mvf', mimeType: 'application/octet-stream', buffer: Buffer.from('894D564602100000', 'hex') });
    await page.waitForSelector('#file-state:not([hidden])');
    await page.evaluate(() => { document.getElementById('status').textContent = ''; });
    await page.click('#decode');
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Décodage terminé'));
    await page.click('#summary button[data-filter="error"]');
    assert.match(await page.textContent('#inspect-reason'), /L’octet 5 de l’en-tête du conteneur, sa version, n’est pas 1/);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('every visible text follows the language chosen, status lines and messages included', async () => {
    const page = await openPage('http');
    // A page with something in every place: a held file, a restorable input,
    // decoded frames with bad ones, an inspected error, an encoding error.
    await page.fill('#input', 'zz');
    const long = ('2A1D\n'.repeat(150000) + 'zz\n21 00 00\n').repeat(2);
    await page.setInputFiles('#file', { name: 'long.txt', mimeType: 'text/plain', buffer: Buffer.from(long) });
    await page.waitForSelector('#file-state:not([hidden])');
    await page.fill('#values', '1 2 3');
    await page.click('#encode');
    await page.click('#decode-encoded');
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Décodage terminé'));
    await page.click('#restore');
    await page.evaluate(() => { document.getElementById('status').textContent = ''; });
    await page.click('#decode');
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Décodage terminé'));
    await page.click('#summary button[data-filter="error"]');
    await page.fill('#values', '1 256');
    await page.selectOption('#encode-width', '8');
    await page.click('#encode');

    // The visible text and the names given to controls.
    const shown = () => page.evaluate(() => {
      const lang = document.getElementById('lang');
      lang.hidden = true; // its own names are in their languages
      const text = document.body.innerText;
      lang.hidden = false;
      const names = Array.from(document.querySelectorAll('[aria-label]'), (el) => el.getAttribute('aria-label'));
      return { text, names: names.join('\n'), title: document.title };
    });
    const FRENCH = /[àâçéèêîïôûùœ«»’]|\b(trames?|mesures?|lignes?|colonne|valides?|tronquées?|erreurs?|fichier|texte|afficher|sur|indice|valeur|rétablir|aucune?|octets?|précédente?s?|suivante?s?)\b/i;
    const ENGLISH = /\b(frames?|samples?|lines?|column|valid|truncated|errors?|decoding|file|text|show|of|index|value|restore|none|bytes?|previous|next)\b/i;
    const checks = {
      fr: { status: /^Décodage terminé\. 300\u202f004 trame\(s\)/, encode: /^Ligne 1 \(série 1\) : la valeur n° 2 \(256\) ne tient pas sur 8 bits \(0 … 255\)\.$/,
        file: /^Fichier long\.txt \(1,4 Mio\)/, saved: /^Le contenu précédent de la zone de saisie est gardé : 1 ligne\(s\) de texte commençant par « [0-9A-F]+ »\.$/,
        reason: /^Ligne 150\u202f001, colonne 1 : le caractère « z »/, other: ENGLISH, y: /^-?\d{1,3}(\u202f\d{3})*$/ },
      en: { status: /^Decoding done\. 300,004 frame\(s\)/, encode: /^Line 1 \(series 1\): value no\. 2 \(256\) does not fit in 8 bits \(0 … 255\)\.$/,
        file: /^File long\.txt \(1\.4 MiB\)/, saved: /^The input area's previous content is kept: 1 line\(s\) of text starting with "[0-9A-F]+"\.$/,
        reason: /^Line 150,001, column 1: the character "z"/, other: FRENCH, y: /^-?\d{1,3}(,\d{3})*$/ },
    };
    for (const lang of ['fr', 'en', 'fr']) {
      if (lang !== 'fr' || (await page.inputValue('#lang')) !== 'fr') await page.selectOption('#lang', lang);
      const c = checks[lang];
      assert.match(await page.textContent('#status'), c.status, lang);
      assert.match(await page.textContent('#encode-status'), c.encode, lang);
      assert.match(await page.textContent('#file-name'), c.file, lang);
      assert.match(await page.textContent('#saved-text'), c.saved, lang);
      assert.match(await page.textContent('#inspect-reason p'), c.reason, lang);
      const { text, names, title } = await shown();
      const stray = (text + '\n' + names + '\n' + title).split('\n').filter((l) => c.other.test(l));
      assert.deepEqual(stray, [], `${lang}: texts in the other language`);
      const chart = await page.evaluate(() => window.deltaWorkbench.chart());
      for (const v of chart.axes[1].values) if (v != null) assert.match(v, c.y, lang);
    }
    await page.selectOption('#lang', 'en');
    await page.screenshot({ path: path.join(shots, 'english-everything.png'), fullPage: true });
    await page.selectOption('#lang', 'fr');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('nothing of the user\'s is lost: the input the page replaces can be restored', async () => {
    const page = await openPage('http');
    const mine = '# mes trames\n2A 1D\n16 38 01';
    await page.fill('#input', mine);
    await page.fill('#values', '5 -5 300');
    await page.click('#encode');
    const encoded = await page.inputValue('#encoded');
    await page.click('#decode-encoded');
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Décodage terminé'));
    assert.equal(await page.inputValue('#input'), encoded);
    assert.equal(await page.textContent('#saved-text'),
      'Le contenu précédent de la zone de saisie est gardé : 3 ligne(s) de texte commençant par « # mes trames ».');
    // Restore, and back again: each is kept while the other is shown.
    await page.click('#restore');
    assert.equal(await page.inputValue('#input'), mine);
    assert.match(await page.textContent('#saved-text'), new RegExp(`« ${encoded.slice(0, 24)}`));
    await page.click('#restore');
    assert.equal(await page.inputValue('#input'), encoded);
    await page.click('#restore');
    // A text file's content takes the area: what was typed is kept.
    await page.setInputFiles('#file', { name: 'court.txt', mimeType: 'text/plain', buffer: Buffer.from('2A1D\n') });
    await page.waitForFunction(() => document.getElementById('input').value === '2A1D\n');
    await page.click('#restore');
    assert.equal(await page.inputValue('#input'), mine);
    // A held file and the text beside it are both kept, and come back together.
    await page.setInputFiles('#file', { name: 'trames.mvf', mimeType: 'application/octet-stream',
      buffer: Buffer.from('894D564601100000022A1D', 'hex') });
    await page.waitForSelector('#file-state:not([hidden])');
    await page.click('#decode-encoded');
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Décodage terminé'));
    assert.equal(await page.isHidden('#file-state'), true);
    assert.match(await page.textContent('#saved-text'), /le fichier trames\.mvf \(11 o\), et 3 ligne\(s\) de texte/);
    await page.click('#restore');
    assert.equal(await page.inputValue('#input'), mine);
    assert.match(await page.textContent('#file-name'), /Fichier binaire trames\.mvf/);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('pastes: a short one as typed (undone by Ctrl+Z), a longer one kept apart from what it replaces, a refused read', async () => {
    const page = await openPage('http');
    await driver.browser.grantPermissions(['clipboard-write'], { origin: driver.origin });
    const paste = async (text) => {
      await page.evaluate((t) => navigator.clipboard.writeText(t), text);
      await page.focus('#input');
      await page.keyboard.press('Control+V');
    };
    await page.fill('#input', '16 38 01\n');
    await page.focus('#input');
    await page.keyboard.press('Control+End');
    await paste('2A 1D');
    await page.waitForFunction(() => document.getElementById('input').value === '16 38 01\n2A 1D');
    await page.keyboard.press('Control+Z');
    assert.equal(await page.inputValue('#input'), '16 38 01\n');
    // 100 kB: set in one step; what was there can be restored.
    const medium = '2A1D\n'.repeat(20000);
    await paste(medium);
    await page.waitForFunction((n) => document.getElementById('input').value.length === n, '16 38 01\n'.length + medium.length);
    assert.equal(await page.isVisible('#saved'), true);
    await page.click('#restore');
    assert.equal(await page.inputValue('#input'), '16 38 01\n');
    // A browser that does not let the page read the clipboard during a paste:
    // the paste is not lost silently, and the next one goes the usual way.
    await page.evaluate(() => {
      navigator.clipboard.read = () => Promise.reject(new DOMException('Read permission denied.', 'NotAllowedError'));
    });
    await paste('2A 1D');
    await page.waitForFunction(() => document.getElementById('status').classList.contains('error'));
    assert.match(await page.textContent('#status'), /^Le collage n’a pas pu être lu \(Read permission denied\.\) : collez de nouveau\.$/);
    await page.keyboard.press('Control+V');
    await page.waitForFunction(() => document.getElementById('input').value.endsWith('2A 1D'));
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('errors look like errors', async () => {
    const page = await openPage('http');
    const look = (id) => page.$eval(id, (el) => {
      const s = getComputedStyle(el);
      return { error: el.classList.contains('error'), border: s.borderLeftColor, style: s.borderLeftStyle };
    });
    await page.fill('#values', '1 2.5');
    await page.click('#encode');
    assert.deepEqual(await look('#encode-status'), { error: true, border: 'rgb(176, 0, 32)', style: 'solid' });
    assert.equal(await page.getAttribute('#values', 'aria-invalid'), 'true');
    await page.screenshot({ path: path.join(shots, 'encode-error.png') });
    await page.fill('#values', '1 2');
    await page.click('#encode');
    assert.equal((await look('#encode-status')).error, false);
    assert.equal(await page.getAttribute('#values', 'aria-invalid'), null);
    await page.click('#decode'); // nothing to decode
    assert.deepEqual(await look('#status'), { error: true, border: 'rgb(176, 0, 32)', style: 'solid' });
    assert.equal(await page.textContent('#status'), 'Aucune trame à décoder.');
    await page.close();
  });

  test('a 420 px wide screen: no sideways scrolling, wide tables scroll in their own box', async () => {
    const page = await openPage('http', { viewport: { width: 420, height: 900 } });
    await page.setInputFiles('#file', { name: 'un-fichier-au-nom-vraiment-très-long-pour-un-petit-écran.txt', mimeType: 'text/plain',
      buffer: Buffer.from(`${hex([0, -2147483648, 2147483647, 5], 32)}\n`.repeat(60000)) });
    await page.waitForSelector('#file-state:not([hidden])');
    await page.fill('#input', 'zz');
    await page.fill('#values', '1 2 3');
    await page.click('#encode');
    await page.click('#decode-encoded');
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Décodage terminé'));
    await decode(page, [hex([0, -2147483648, 2147483647, -15000, 1000000000], 32), '2A 21 00 00 00 00 00', 'zz ' + '2A'.repeat(300),
      '21 00 00 00 00 00'].join('\n'), 32);
    await page.click('#summary button[data-filter="error"]');
    await page.fill('#values', '1 99999999999');
    await page.click('#encode');
    const widths = await page.evaluate(() => ({
      document: document.documentElement.scrollWidth,
      body: document.body.scrollWidth,
      frames: [document.getElementById('frames').parentElement.clientWidth, document.getElementById('frames').parentElement.scrollWidth],
    }));
    assert.ok(widths.document <= 420, JSON.stringify(widths));
    assert.ok(widths.body <= 420, JSON.stringify(widths));
    assert.ok(widths.frames[0] <= 420, JSON.stringify(widths));
    await page.screenshot({ path: path.join(shots, 'page-420px.png'), fullPage: true });
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});
