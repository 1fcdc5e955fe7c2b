// The page in Debian's chromium, driven from outside: loaded over a loopback
// server and from file://, decoding at each width, the table and the chart's
// data, frame numbers, bad and truncated frames, inspection, container files
// opened, encoding round trips through text and through a downloaded
// container, downloads, keyboard-only use, and a 20 MB paste decoded in the
// worker with its progress, its longest main-thread task reported (and
// written to build-web/longtasks.txt). Screenshots go to WEB_SCREENSHOTS.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { loadCore } from '../../src/core.js';
import { toHex } from '../../src/engine.js';
import { build, decode, driver, openPage, shots, site, tableRows, useBrowser } from './driver.mjs';

useBrowser();

const VECTORS = '2A 1D\n0x16 38 01\n21 00 00';
// "21 00 00" is one code at 16 and 32 bits, then 10 bits: more than padding.
const EXPECTED = {
  8: { frames: [['ok', [1, 3, 0]], ['ok', [255, 0, 156]], ['invalid', []]] },
  16: { frames: [['ok', [1, 3, 0]], ['ok', [-1, 0, -100]], ['truncated', [128]]] },
  32: { frames: [['ok', [1, 3, 0]], ['ok', [-1, 0, -100]], ['truncated', [128]]] },
};
const FRENCH = { ok: 'valide', truncated: 'tronquée', invalid: 'invalide', error: 'erreur' };

for (const where of ['http', 'file']) {
  describe(`page loaded over ${where === 'http' ? 'a loopback server' : 'file://'}`, () => {
    test('decodes the worked examples at each width: frame table, sample table, chart data', async () => {
      const page = await openPage(where);
      for (const width of [8, 16, 32]) {
        await decode(page, VECTORS, width);
        const rows = await tableRows(page, 'frames');
        const statuses = rows.map((r) => r[2]);
        const want = EXPECTED[width].frames;
        assert.deepEqual(statuses, want.map(([s]) => FRENCH[s]), `width ${width}`);
        assert.deepEqual(rows.map((r) => [Number(r[0]), Number(r[1])]), [[1, 1], [2, 2], [3, 3]]);
        // The sample table shows the first frame; the second one on demand.
        assert.deepEqual((await tableRows(page, 'samples')).map((r) => Number(r[1])), want[0][1]);
        // The chart overlays the frames from the one shown on.
        let chart = await page.evaluate(() => window.deltaWorkbench.chart());
        const seriesWanted = want.filter(([, s]) => s.length > 0).map(([, s]) => s);
        assert.equal(chart.data.length, 1 + seriesWanted.length);
        seriesWanted.forEach((s, i) => assert.deepEqual(chart.data[i + 1].slice(0, s.length), s, `width ${width}`));
        await page.getByRole('button', { name: 'Voir la trame 2' }).click();
        assert.deepEqual((await tableRows(page, 'samples')).map((r) => Number(r[1])), want[1][1]);
        chart = await page.evaluate(() => window.deltaWorkbench.chart());
        assert.deepEqual(chart.data[1].slice(0, want[1][1].length), want[1][1]);
        assert.match(await page.textContent('#status'), new RegExp(`à ${width} bits`));
      }
      await page.screenshot({ path: path.join(shots, `decode-${where}.png`), fullPage: true });
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  });
}

describe('page features (loopback server)', () => {
  test('frame numbers skip blank and comment lines; bad lines keep their number and do not stop the others', async () => {
    const page = await openPage('http');
    await decode(page, '# capture du 12\n2A1D\n\n2A 1\n2a 1d\n  # 2A1D\nxyz\n2 A1D\n0x', 8);
    const rows = await tableRows(page, 'frames');
    assert.deepEqual(rows.map((r) => [r[0], r[1], r[2]]), [
      ['1', '2', 'valide'], ['2', '4', 'erreur'], ['3', '5', 'valide'], ['4', '7', 'erreur'], ['5', '8', 'erreur'],
      ['6', '9', 'valide'],
    ]);
    assert.match(rows[1][4], /impair/);
    assert.match(rows[3][4], /« x ».*colonne 1/);
    assert.match(rows[4][4], /milieu d’une paire en colonne 2/);
    assert.match(rows[5][4], /^0 mesure\(s\)$/); // "0x" alone: an empty frame
    assert.match(await page.textContent('#summary'),
      /6 trame\(s\) : 3 valide\(s\), 0 tronquée\(s\), 0 invalide\(s\), 3 erreur\(s\) ; 6 mesure\(s\)/);
    await page.getByRole('button', { name: 'Voir la trame 3' }).click();
    assert.match(await page.textContent('#samples caption'), /Mesures de la trame 3 \(ligne 5\)/);
    await page.close();
  });

  test('a truncated frame: its own state, counted, explained by the inspector, in French and English', async () => {
    const page = await openPage('http');
    await decode(page, '2A 1D\n# cut after one code\n21 00 00\n16 38', 16);
    const rows = await tableRows(page, 'frames');
    assert.deepEqual(rows.map((r) => [r[0], r[1], r[2], r[3]]), [
      ['1', '1', 'valide', '3'], ['2', '3', 'tronquée', '1'], ['3', '4', 'tronquée', '2'],
    ]);
    assert.match(rows[1][4], /coupée dans un code : 1 mesure\(s\), puis 10 bit\(s\) d’un code incomplet à partir du bit 14 \(octet 1\)/);
    assert.match(await page.textContent('#summary'),
      /3 trame\(s\) : 1 valide\(s\), 2 tronquée\(s\), 0 invalide\(s\), 0 erreur\(s\) ; 6 mesure\(s\) à 16 bits/);
    // The first truncated frame is inspected at once: the cut code is marked.
    assert.equal(await page.inputValue('#inspect-frame'), '2');
    const codes = await tableRows(page, 'codes');
    assert.deepEqual(codes.map((r) => r.slice(0, 4)), [
      ['0', '0', '10000100000000', 'classe 8'],
      ['', '14', '0000000000', 'code coupé'],
    ]);
    assert.equal(await page.getAttribute('#codes tbody tr:nth-child(2)', 'class'), 'cut');
    assert.match(await page.textContent('#inspect-reason'),
      /Trame tronquée.*le code coupé commence au bit 14 \(octet 1\) ; il en reste 10 bit\(s\)/);
    await page.screenshot({ path: path.join(shots, 'truncated.png'), fullPage: true });
    await page.selectOption('#lang', 'en');
    assert.deepEqual((await tableRows(page, 'frames')).map((r) => r[2]), ['valid', 'truncated', 'truncated']);
    assert.match(await page.textContent('#summary'), /3 frame\(s\): 1 valid, 2 truncated, 0 invalid, 0 error\(s\)/);
    assert.match(await page.textContent('#inspect-reason'), /Truncated frame: .*the cut code starts at bit 14 \(byte 1\); 10 bit\(s\) of it are left/);
    assert.equal((await tableRows(page, 'codes'))[1][3], 'cut code');
    await page.selectOption('#lang', 'fr'); // the choice is remembered for the next pages
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('binary files: a container decodes its frames, a cut one says where, a plain frame is frame 1', async () => {
    const page = await openPage('http');
    // From the shared table: three 16-bit frames (the second empty), and the
    // same file cut inside its second frame.
    const container = Buffer.from('894D56460110000010BB00D306A191FEFF4A000014B5BCF1000010BB00D306A191FEFF4A000014B5BCF100', 'hex');
    const cut = Buffer.from('894D56460110000010BB00D306A191FEFF4A000014B5BCF10010BB00D306A191FEFF4A000014B5', 'hex');
    const series = [0, -1, 1, -300, 300, 32767, -32768, 0, 12, 13, 11, -5000];
    const open = async (name, buffer) => {
      await page.setInputFiles('#file', { name, mimeType: 'application/octet-stream', buffer });
      await page.waitForFunction((n) => document.getElementById('file-name').textContent.includes(n), name);
      await page.evaluate(() => { document.getElementById('status').textContent = ''; });
      await page.click('#decode');
      await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Décodage terminé'));
    };
    await page.selectOption('#width', '16');
    await open('trames.mvf', container);
    assert.match(await page.textContent('#file-name'), /Fichier binaire trames\.mvf \(43 o\), un conteneur de trames/);
    let rows = await tableRows(page, 'frames');
    assert.deepEqual(rows.map((r) => r.slice(0, 4)), [['1', '—', 'valide', '12'], ['2', '—', 'valide', '0'], ['3', '—', 'valide', '12']]);
    assert.match(await page.textContent('#summary'), /^Conteneur de trames à 16 bits\. 3 trame\(s\)/);
    assert.deepEqual((await tableRows(page, 'samples')).map((r) => Number(r[1])), series);
    assert.equal(await page.textContent('#samples caption'), 'Mesures de la trame 1');
    await page.screenshot({ path: path.join(shots, 'container.png'), fullPage: true });

    await open('coupé.mvf', cut);
    rows = await tableRows(page, 'frames');
    assert.deepEqual(rows.map((r) => r.slice(0, 4)), [['1', '—', 'valide', '12'], ['2', '—', 'tronquée', '11']]);
    assert.match(rows[1][4], /le fichier s’arrête dans cette trame \(13 octet\(s\) sur 16\)/);
    assert.match(await page.textContent('#inspect-reason'), /13 octet\(s\) sur les 16 annoncés/);

    // No magic: the whole file is one frame at the width chosen.
    await open('capture.bin', container.subarray(9, 25));
    assert.match(await page.textContent('#file-name'), /une trame brute/);
    rows = await tableRows(page, 'frames');
    assert.deepEqual(rows.map((r) => r.slice(0, 4)), [['1', '—', 'valide', '12']]);
    assert.match(await page.textContent('#summary'), /^Fichier binaire sans en-tête de conteneur : une trame brute, décodée à 16 bits\./);

    // A header the page cannot read: one error row, the reason given.
    await open('v2.mvf', Buffer.from('894D564602100000', 'hex'));
    rows = await tableRows(page, 'frames');
    assert.deepEqual(rows.map((r) => r.slice(0, 3)), [['—', '—', 'erreur']]);
    assert.match(rows[0][4], /la version du conteneur n’est pas 1/);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('inspection of an invalid frame: every code, the invalid one highlighted with its reason', async () => {
    const page = await openPage('http');
    // Two good samples (one byte), then a code beyond an 8-bit decoder's reach.
    await decode(page, '2A 1D\n2A 21 00 00', 8);
    assert.equal((await tableRows(page, 'frames'))[1][2], 'invalide');
    // The first invalid frame is inspected at once.
    assert.equal(await page.inputValue('#inspect-frame'), '2');
    const codes = await tableRows(page, 'codes');
    assert.deepEqual(codes.map((r) => r.slice(0, 6)), [
      ['0', '0', '010', 'classe 1', '+1', '1'],
      ['1', '3', '10100', 'classe 2', '+2', '3'],
      ['', '8', '1000010000000', 'invalide', '', ''],
    ]);
    assert.equal(await page.getAttribute('#codes tbody tr:nth-child(3)', 'class'), 'invalid');
    const reason = await page.textContent('#inspect-reason');
    assert.match(reason, /Code invalide au bit 8 : 13 bits lus/);
    assert.match(reason, /classe 8, hors de portée d’un décodeur à 8 bits/);
    // A valid frame: its padding ends the list.
    await page.getByRole('button', { name: 'Inspecter la trame 1' }).click();
    const first = await tableRows(page, 'codes');
    assert.deepEqual(first.map((r) => r[4]), ['+1', '+2', '-3', '']);
    assert.match(first[3][3], /remplissage/);
    await page.click('#inspect-frame');
    await page.fill('#inspect-frame', '2');
    await page.click('#inspect');
    await page.locator('#inspect-heading').scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(shots, 'inspection.png'), fullPage: true });
    await page.close();
  });

  test('encode series, copy them, decode them back; bad lines and out-of-range values refused', async () => {
    const page = await openPage('http');
    const values = [0, 5, -3, 1000, -32768, 32767, 0, 1, 1, 2];
    await page.fill('#values', values.join(', '));
    await page.selectOption('#encode-width', '16');
    await page.click('#encode');
    const hex = await page.inputValue('#encoded');
    assert.match(hex, /^[0-9A-F]+$/);
    assert.match(await page.textContent('#encode-status'), /1 trame\(s\) encodée\(s\) : 10 mesure\(s\)/);
    await driver.browser.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: driver.origin });
    await page.click('#copy');
    await page.waitForFunction(() => document.getElementById('encode-status').textContent.includes('copiée'));
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), hex);
    await page.click('#decode-encoded');
    await page.waitForFunction(() => !document.getElementById('results').hidden
      && document.getElementById('status').textContent.startsWith('Décodage terminé'));
    assert.deepEqual((await tableRows(page, 'samples')).map((r) => Number(r[1])), values);
    assert.equal(await page.inputValue('#width'), '16');
    await page.screenshot({ path: path.join(shots, 'encode.png'), fullPage: true });

    for (const [text, width, message] of [
      ['1 256', '8', /^Ligne 1 \(série 1\) : la valeur n° 2 \(256\) ne tient pas sur 8 bits/],
      ['-1', '8', /la valeur n° 1 \(-1\) ne tient pas sur 8 bits/],
      ['1\n# x\n0 40000', '16', /^Ligne 3 \(série 2\) : la valeur n° 2 \(40000\)/],
      ['3 2147483648', '32', /n° 2 \(2147483648\)/],
      ['1 2.5', '16', /^Ligne 1 \(série 1\), colonne 4 : « 2\.5 » n’est pas un entier\.$/],
      ['1\n1 x\n2;;3', '16', /^Ligne 2 \(série 2\), colonne 3 : « x » n’est pas un entier\. \(1 autre\(s\) ligne\(s\) en erreur\.\)/],
      ['1,', '16', /colonne 2 : un séparateur termine la ligne/],
      ['99999999999999999999', '32', /dépasse les entiers de 64 bits/],
    ]) {
      await page.fill('#values', text);
      await page.selectOption('#encode-width', width);
      await page.click('#encode');
      assert.match(await page.textContent('#encode-status'), message, text);
      assert.equal(await page.inputValue('#encoded'), '', text);
      assert.equal(await page.isDisabled('#download-container'), true, text);
    }
    await page.close();
  });

  test('encode several series, download the container, open it again: the same series, at its width', async () => {
    const page = await openPage('http');
    const series = [[7, -7, 100000, -2147483648, 2147483647], [0x10, -0x10], [1, 2, 3]];
    await page.fill('#values', `# three series\n${series[0].join(' ')}\n0x10; -0x10\n\n1,2,3`);
    await page.selectOption('#encode-width', '32');
    await page.click('#encode');
    assert.match(await page.textContent('#encode-status'), /^3 trame\(s\) encodée\(s\) : 10 mesure\(s\)/);
    assert.equal((await page.inputValue('#encoded')).split('\n').length, 3);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-container')]);
    assert.equal(download.suggestedFilename(), 'delta-frames.mvf');
    const file = readFileSync(await download.path());
    assert.deepEqual(Array.from(file.subarray(0, 8)), [0x89, 0x4d, 0x56, 0x46, 1, 32, 0, 0]);
    // Opened with another width chosen: the page reads the header's and says so.
    await page.selectOption('#width', '16');
    await page.setInputFiles('#file', { name: 'delta-frames.mvf', mimeType: 'application/octet-stream', buffer: file });
    await page.waitForSelector('#file-state:not([hidden])');
    await page.evaluate(() => { document.getElementById('status').textContent = ''; });
    await page.click('#decode');
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Décodage terminé'));
    assert.match(await page.textContent('#summary'),
      /^Conteneur de trames à 32 bits : décodé à 32 bits \(et non à 16 bits, le type choisi\)\. 3 trame\(s\) : 3 valide\(s\)/);
    assert.equal(await page.inputValue('#width'), '32');
    for (let n = 1; n <= 3; n++) {
      await page.getByRole('button', { name: `Voir la trame ${n}` }).click();
      assert.deepEqual((await tableRows(page, 'samples')).map((r) => Number(r[1])), series[n - 1], `frame ${n}`);
    }
    // The text of the same frames decodes to the same series.
    await page.click('#file-remove');
    await page.click('#decode-encoded');
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Décodage terminé')
      && !document.getElementById('summary').textContent.startsWith('Conteneur'));
    assert.deepEqual((await tableRows(page, 'frames')).map((r) => [r[0], r[1], r[2]]),
      [['1', '1', 'valide'], ['2', '2', 'valide'], ['3', '3', 'valide']]);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('chart: overlaid or one after another, zoom, values on hover', async () => {
    const page = await openPage('http');
    await decode(page, '2A 1D\n16 38 01', 16);
    let chart = await page.evaluate(() => window.deltaWorkbench.chart());
    assert.deepEqual(chart.data, [[0, 1, 2], [1, 3, 0], [-1, 0, -100]]);
    assert.deepEqual(chart.series, ['indice', 'trame 1', 'trame 2']);
    await page.check('input[name="chart-mode"][value="sequence"]');
    chart = await page.evaluate(() => window.deltaWorkbench.chart());
    assert.deepEqual(chart.data, [[0, 1, 2, 3, 4, 5], [1, 3, 0, -1, 0, -100]]);
    assert.deepEqual(chart.series, ['indice', 'trames 1 à 2']);
    await page.click('#zoom-in');
    chart = await page.evaluate(() => window.deltaWorkbench.chart());
    assert.ok(chart.scale.max - chart.scale.min < 5, JSON.stringify(chart.scale));
    await page.click('#zoom-reset');
    chart = await page.evaluate(() => window.deltaWorkbench.chart());
    assert.deepEqual(chart.scale, { min: 0, max: 5 });
    // Hovering shows the values in the legend.
    await page.locator('#chart').scrollIntoViewIfNeeded();
    const over = await page.locator('#chart .u-over').boundingBox();
    await page.mouse.move(over.x + over.width / 2, over.y + over.height / 2);
    await page.mouse.move(over.x + over.width - 2, over.y + over.height / 2, { steps: 5 });
    await page.waitForFunction(() => Array.from(document.querySelectorAll('#chart .u-legend .u-value'))
      .some((v) => /^[-−]100$/.test(v.textContent.trim())));
    await page.screenshot({ path: path.join(shots, 'chart.png') });
    await page.close();
  });

  test('downloads: CSV and JSON of every frame', async () => {
    const page = await openPage('http');
    await decode(page, '2A 1D\nzz\n21 00 00', 8);
    const [csv] = await Promise.all([page.waitForEvent('download'), page.click('#download-csv')]);
    const csvText = readFileSync(await csv.path(), 'utf8');
    assert.equal(csv.suggestedFilename(), 'delta-frames.csv');
    assert.deepEqual(csvText.trim().split('\n'), [
      'frame,line,status,index,sample,detail',
      '1,1,ok,0,1,', '1,1,ok,1,3,', '1,1,ok,2,0,',
      '2,2,error,,,error bad-char at column 1',
      '3,3,invalid,,,invalid code at bit 0',
    ]);
    const [json] = await Promise.all([page.waitForEvent('download'), page.click('#download-json')]);
    const data = JSON.parse(readFileSync(await json.path(), 'utf8'));
    assert.equal(data.width, 8);
    assert.deepEqual(data.frames.map((f) => [f.line, f.status, f.samples]), [[1, 'ok', [1, 3, 0]], [2, 'error', []], [3, 'invalid', []]]);
    assert.deepEqual(data.frames.map((f) => f.frame), [1, 2, 3]);
    assert.equal(data.frames[2].bit, 0);
    assert.equal(data.frames[1].error.error, 'bad-char');
    await page.close();
  });

  test('a chosen file: a short one fills the input area, a long one is held aside and decoded', async () => {
    const page = await openPage('http');
    await page.setInputFiles('#file', { name: 'frames.txt', mimeType: 'text/plain', buffer: Buffer.from('# two\n2A1D\n16 38 01\n') });
    await page.waitForFunction(() => document.getElementById('input').value.includes('16 38 01'));
    assert.equal(await page.isHidden('#file-state'), true);
    const long = Buffer.from('2A1D\n'.repeat(300000)); // 1.5 MB
    await page.setInputFiles('#file', { name: 'long.txt', mimeType: 'text/plain', buffer: long });
    await page.waitForSelector('#file-state:not([hidden])');
    assert.match(await page.textContent('#file-name'), /Fichier long\.txt \(1[.,]4 Mio\)/);
    await page.selectOption('#width', '8');
    await page.evaluate(() => { document.getElementById('status').textContent = ''; });
    await page.click('#decode');
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Décodage terminé'));
    assert.match(await page.textContent('#summary'), /^300\s000 trame\(s\) : 300\s000 valide\(s\)/);
    // Removing the file brings the input area back into use.
    await page.click('#file-remove');
    assert.equal(await page.isHidden('#file-state'), true);
    await page.evaluate(() => { document.getElementById('status').textContent = ''; });
    await page.click('#decode');
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Décodage terminé'));
    assert.match(await page.textContent('#summary'), /^2 trame\(s\)/);
    await page.close();
  });

  test('English on demand', async () => {
    const page = await openPage('http');
    await page.selectOption('#lang', 'en');
    assert.equal(await page.getAttribute('html', 'lang'), 'en');
    assert.equal(await page.textContent('label[for="input"]'), 'Frames to decode:');
    await decode(page, '2A 1D\nzz', 32);
    assert.match(await page.textContent('#summary'), /2 frame\(s\): 1 valid, 0 truncated, 0 invalid, 1 error\(s\); 3 sample\(s\) at 32 bits/);
    await page.screenshot({ path: path.join(shots, 'english.png'), fullPage: true });
    await page.selectOption('#lang', 'fr');
    assert.equal(await page.textContent('#decode'), 'Decoder');
    await page.close();
  });

  test('every control has an accessible name; keyboard alone decodes and inspects', async () => {
    const page = await openPage('http');
    await decode(page, '2A 1D\n21 00 00', 8); // so that the result controls exist
    const unnamed = await page.$$eval('input, select, textarea, button', (els) => els
      .filter((el) => !el.hidden && el.type !== 'hidden')
      .filter((el) => {
        if (el.labels && el.labels.length > 0 && el.labels[0].textContent.trim()) return false;
        if (el.getAttribute('aria-label') || el.getAttribute('aria-labelledby')) return false;
        if (el.tagName === 'BUTTON' && el.textContent.trim()) return false;
        return true;
      })
      .map((el) => el.outerHTML.slice(0, 80)));
    assert.deepEqual(unnamed, []);

    const fresh = await openPage('http');
    await page.close();
    // Tab to the input area, type, Tab to the width, choose 32 bits with the
    // arrows, Tab to the button, press Enter.
    const tabTo = async (id) => {
      for (let i = 0; i < 40; i++) {
        await fresh.keyboard.press('Tab');
        if (await fresh.evaluate((want) => document.activeElement && document.activeElement.id === want, id)) return;
      }
      assert.fail('Tab never reached #' + id);
    };
    await tabTo('input');
    await fresh.keyboard.type('16 38 01');
    await tabTo('width');
    await fresh.keyboard.press('ArrowDown');
    assert.equal(await fresh.inputValue('#width'), '32');
    await tabTo('decode');
    await fresh.keyboard.press('Enter');
    await fresh.waitForFunction(() => document.getElementById('status').textContent.startsWith('Décodage terminé'));
    assert.deepEqual((await tableRows(fresh, 'samples')).map((r) => Number(r[1])), [-1, 0, -100]);
    // On to the frame's inspect button, and Enter.
    for (let i = 0; i < 40; i++) {
      await fresh.keyboard.press('Tab');
      const label = await fresh.evaluate(() => document.activeElement.getAttribute('aria-label'));
      if (label === 'Inspecter la trame 1') break;
    }
    await fresh.keyboard.press('Enter');
    assert.equal(await fresh.evaluate(() => document.activeElement.id), 'inspect-frame');
    assert.equal((await tableRows(fresh, 'codes')).length, 4);
    await fresh.screenshot({ path: path.join(shots, 'keyboard.png'), fullPage: true });
    await fresh.close();
  });

  test('a 20 MB paste: held aside, decoded in the worker with progress, no main-thread task over 200 ms', async () => {
    // Frames from the core's own encoder: quiet and noisy series, with one
    // bad line and one invalid frame among them.
    const core = await loadCore(readFileSync(path.join(path.dirname(site), 'delta.wasm')));
    const lines = [];
    let s = 12345;
    const rand = () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32);
    for (let f = 0; f < 64; f++) {
      const values = [];
      let v = 0;
      for (let i = 0; i < 300; i++) {
        v = Math.max(-32768, Math.min(32767, v + Math.round((rand() - 0.5) * (f % 2 ? 40 : 3))));
        values.push(v);
      }
      lines.push(toHex(core.encode(values, 16).bytes));
    }
    const parts = [];
    let size = 0;
    let count = 0;
    while (size < 20 * 1024 * 1024) {
      const line = lines[count % lines.length];
      parts.push(line);
      size += line.length + 1;
      count++;
    }
    const badLine = 50001;
    parts[badLine - 1] = 'not hexadecimal';
    parts[40000] = '21 00 00 ' + parts[40000];
    const text = parts.join('\n');
    driver.extra.set('/large.txt', text);

    const page = await openPage('http');
    // The text goes to the clipboard first (the test's own work on the page,
    // not measured); the page itself may not read the clipboard but during a
    // paste.
    await driver.browser.clearPermissions();
    await driver.browser.grantPermissions(['clipboard-write'], { origin: driver.origin });
    await page.evaluate(async () => navigator.clipboard.writeText(await (await fetch('/large.txt')).text()));
    // From here on, every main-thread task over 50 ms is recorded (Long
    // Tasks API), with what was going on: the paste, the runs, the drawing,
    // the way to the bad line.
    await page.evaluate(() => {
      window.phase = 'paste';
      window.longTasks = [];
      window.progressSeen = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.longTasks.push({ phase: window.phase, ms: Math.round(e.duration) });
      }).observe({ type: 'longtask' });
      // The longest animation frame says what the time went to.
      window.frameCause = { duration: 0 };
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) {
          if (e.duration <= window.frameCause.duration) continue;
          window.frameCause = { duration: Math.round(e.duration),
            layout: Math.round(e.startTime + e.duration - e.styleAndLayoutStart),
            scripts: e.scripts.map((x) => `${x.invoker} ${x.sourceFunctionName || ""}:${x.sourceCharPosition} ${Math.round(x.duration)} ms (forced layout ${Math.round(x.forcedStyleAndLayoutDuration)} ms)`).join('; ') };
        }
      }).observe({ type: 'long-animation-frame' });
      new MutationObserver(() => window.progressSeen.push(Number(document.getElementById('progress').value)))
        .observe(document.getElementById('progress'), { attributes: true, attributeFilter: ['value'] });
    });
    const phase = (name) => page.evaluate((n) => { window.phase = n; }, name);
    // A real paste (Ctrl+V) of the text from the clipboard into the input area.
    await page.focus('#input');
    await page.keyboard.press('Control+V');
    await page.waitForSelector('#file-state:not([hidden])');
    assert.match(await page.textContent('#file-name'), /Texte collé \(20[.,]0 Mio\)/);
    assert.equal(await page.inputValue('#input'), '');
    // A run cancelled half way leaves the page ready for the next one.
    await phase('cancelled run');
    await page.selectOption('#width', '16');
    await page.click('#decode');
    await page.waitForSelector('#cancel:not([hidden])');
    await page.click('#cancel');
    assert.equal(await page.textContent('#status'), 'Décodage annulé.');
    assert.equal(await page.isHidden('#progress'), true);
    assert.equal(await page.isHidden('#results'), true);

    // 20 MB of text decodes faster at 16 bits than it is written here.
    await phase('decoding and drawing');
    const started = Date.now();
    await page.selectOption('#width', '16');
    await page.click('#decode');
    await page.waitForSelector('#progress:not([hidden])');
    await page.waitForFunction(() => document.getElementById('progress').value > 0);
    await page.screenshot({ path: path.join(shots, 'large-progress.png') });
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Décodage terminé'),
      null, { timeout: 120000 });
    const elapsed = Date.now() - started;
    await page.waitForTimeout(300);
    const seen = await page.evaluate(() => window.progressSeen);
    const steps = await page.evaluate(() => performance.getEntriesByType('measure')
      .filter((m) => m.name.startsWith('render')).map((m) => `${m.name} ${Math.round(m.duration)} ms`).join(', '));
    const result = await page.evaluate(() => window.deltaWorkbench.result());
    assert.equal(result.frameCount, count);
    assert.equal(result.summary.error, 1);
    assert.equal(result.summary.ok + result.summary.truncated + result.summary.invalid, count - 1);
    assert.ok(seen.some((p) => p > 0 && p < 100), `progress values seen: ${seen.slice(0, 20)}`);
    const rows = await tableRows(page, 'frames');
    assert.equal(rows.length, 25);
    await page.click('#frames-next');
    assert.equal((await tableRows(page, 'frames'))[0][0], '26');
    // The summary's error count leads to the bad line, 50 000 lines down.
    await phase('going to the bad line');
    await page.click('#summary button[data-filter="error"]');
    const bad = (await tableRows(page, 'frames')).find((r) => r[1] === String(badLine));
    assert.ok(bad, 'the bad line is listed');
    assert.equal(bad[0], String(badLine)); // no blank line: frame N is line N
    assert.equal(bad[2], 'erreur');
    assert.match(bad[4], /« n » non hexadécimal en colonne 1/);
    await page.waitForTimeout(300);
    const tasks = await page.evaluate(() => window.longTasks);
    const cause = await page.evaluate(() => window.frameCause);
    const longest = Math.max(0, ...tasks.map((x) => x.ms));
    const chart = await page.evaluate(() => window.deltaWorkbench.chart());
    assert.equal(chart.data.length, 11); // the ten frames with samples from the bad line on
    await page.screenshot({ path: path.join(shots, 'large.png'), fullPage: true });
    const figure = `20 MB paste (${(text.length / 1048576).toFixed(1)} MiB, ${count} frames, ${result.summary.samples} samples): `
      + `longest main-thread task ${longest} ms from the paste to the bad line shown `
      + `(long tasks over 50 ms: ${tasks.map((x) => `${x.ms} ms ${x.phase}`).join(', ') || 'none'}); `
      + `decoded and shown in ${elapsed} ms; ${seen.length} progress updates; longest frame ${JSON.stringify(cause)}; `
      + `drawing steps: ${steps}`;
    console.log(figure);
    writeFileSync(path.join(build, 'longtasks.txt'), `${new Date().toISOString()} ${figure}\n`);
    // No main-thread task over 200 ms: the page answers within a fifth of a
    // second throughout.
    assert.ok(longest <= 200, figure);
    // The observer does see a task that blocks the page (so that "none" above
    // is a measure, not a silent observer).
    await phase('calibration');
    await page.evaluate(() => setTimeout(() => { const t0 = performance.now(); while (performance.now() - t0 < 120); }, 0));
    await page.waitForFunction(() => window.longTasks.some((x) => x.phase === 'calibration' && x.ms >= 110));
    driver.extra.delete('/large.txt');
    assert.ok(statSync(path.join(shots, 'large.png')).size > 0);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});
