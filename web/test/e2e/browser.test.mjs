// The page in Debian's chromium, driven from outside: loaded over a loopback
// server and from file://, decoding at each width, the table and the chart's
// data, bad frames, inspection, encoding round trips, downloads, a 20 MB
// input in the worker with its progress, and keyboard-only use. Screenshots
// go to WEB_SCREENSHOTS.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL, fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { loadCore } from '../../src/core.js';
import { toHex } from '../../src/hex.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = process.env.WEB_SITE || path.resolve(here, '../../../build-web/site');
const shots = process.env.WEB_SCREENSHOTS || path.resolve(here, '../../../build-web/screenshots');
mkdirSync(shots, { recursive: true });

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.txt': 'text/plain' };
let server;
let origin;
let browser;
let profile;
const extra = new Map(); // path -> body served besides the site (the large input)

before(async () => {
  server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (extra.has(url.pathname)) {
      res.writeHead(200, { 'content-type': 'text/plain' });
      res.end(extra.get(url.pathname));
      return;
    }
    const rel = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
    const file = path.resolve(site, rel);
    if (!file.startsWith(site + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = readFileSync(file);
      res.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  profile = mkdtempSync(path.join(tmpdir(), 'web-e2e-profile-'));
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    acceptDownloads: true,
    viewport: { width: 1200, height: 900 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

async function openPage(where) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
  const url = where === 'file' ? pathToFileURL(path.join(site, 'index.html')).href : origin + '/';
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 15000 });
  page.problems = problems;
  return page;
}

async function decode(page, text, width) {
  await page.fill('#input', text);
  await page.evaluate(() => { document.getElementById('status').textContent = ''; });
  await page.selectOption('#width', String(width));
  await page.click('#decode');
  await page.waitForFunction(() => /^(Décodage terminé|Decoding done)/.test(document.getElementById('status').textContent));
}

// The rows of a table body as arrays of cell texts.
function tableRows(page, id) {
  return page.$$eval(`#${id} tbody tr`, (rows) => rows.map((r) => Array.from(r.cells, (c) => c.textContent)));
}

const VECTORS = '2A 1D\n0x16 38 01\n21 00 00';
const EXPECTED = {
  8: { frames: [['ok', [1, 3, 0]], ['invalid', [255, 0, 156]], ['invalid', []]] },
  16: { frames: [['ok', [1, 3, 0]], ['ok', [-1, 0, -100]], ['ok', [128]]] },
  32: { frames: [['ok', [1, 3, 0]], ['ok', [-1, 0, -100]], ['ok', [128]]] },
};
EXPECTED[8].frames[1] = ['ok', [255, 0, 156]];

for (const where of ['http', 'file']) {
  describe(`page loaded over ${where === 'http' ? 'a loopback server' : 'file://'}`, () => {
    test('decodes the worked examples at each width: frame table, sample table, chart data', async () => {
      const page = await openPage(where);
      for (const width of [8, 16, 32]) {
        await decode(page, VECTORS, width);
        const rows = await tableRows(page, 'frames');
        const statuses = rows.map((r) => r[2]);
        const want = EXPECTED[width].frames;
        assert.deepEqual(statuses, want.map(([s]) => (s === 'ok' ? 'valide' : 'invalide')), `width ${width}`);
        assert.deepEqual(rows.map((r) => Number(r[1])), [1, 2, 3]);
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
  test('bad lines are reported with their line numbers and do not stop the others', async () => {
    const page = await openPage('http');
    await decode(page, '# capture du 12\n2A1D\n\n2A 1\n2a 1d\nxyz\n2 A1D\n0x', 8);
    const rows = await tableRows(page, 'frames');
    assert.deepEqual(rows.map((r) => [Number(r[1]), r[2]]), [
      [2, 'valide'], [4, 'erreur'], [5, 'valide'], [6, 'erreur'], [7, 'erreur'], [8, 'erreur'],
    ]);
    assert.match(rows[1][4], /impair/);
    assert.match(rows[3][4], /« x ».*colonne 1/);
    assert.match(rows[4][4], /milieu d’une paire en colonne 2/);
    assert.match(await page.textContent('#summary'), /6 trame\(s\) : 2 valide\(s\), 0 invalide\(s\), 4 erreur\(s\) ; 6 mesure\(s\)/);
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

  test('encode a series, copy it, decode it back; out-of-range values refused', async () => {
    const page = await openPage('http');
    const values = [0, 5, -3, 1000, -32768, 32767, 0, 1, 1, 2];
    await page.fill('#values', values.join(', '));
    await page.selectOption('#encode-width', '16');
    await page.click('#encode');
    const hex = await page.inputValue('#encoded');
    assert.match(hex, /^[0-9A-F]+$/);
    assert.match(await page.textContent('#encode-status'), /10 mesure\(s\) encodée\(s\)/);
    await browser.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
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
      ['1 256', '8', /n° 2 \(256\) ne tient pas sur 8 bits/],
      ['-1', '8', /n° 1 \(-1\) ne tient pas sur 8 bits/],
      ['0 40000', '16', /n° 2 \(40000\)/],
      ['3 2147483648', '32', /n° 2 \(2147483648\)/],
      ['1 2.5', '16', /n° 2 \(« 2.5 »\) n’est pas un entier/],
      ['1 x', '16', /n° 2 \(« x »\) n’est pas un entier/],
    ]) {
      await page.fill('#values', text);
      await page.selectOption('#encode-width', width);
      await page.click('#encode');
      assert.match(await page.textContent('#encode-status'), message, text);
      assert.equal(await page.inputValue('#encoded'), '', text);
    }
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
    assert.equal(data.frames[2].invalidBit, 0);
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
    assert.match(await page.textContent('#summary'), /2 frame\(s\): 1 valid, 0 invalid, 1 error\(s\); 3 sample\(s\) at 32 bits/);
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

  test('a 20 MB input: decoded in the worker with progress, the page responsive', async () => {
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
    extra.set('/large.txt', text);

    const page = await openPage('http');
    // A real paste (Ctrl+V) of the text from the clipboard into the input area.
    await browser.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
    await page.evaluate(async () => navigator.clipboard.writeText(await (await fetch('/large.txt')).text()));
    await page.focus('#input');
    await page.keyboard.press('Control+V');
    await page.waitForSelector('#file-state:not([hidden])');
    assert.match(await page.textContent('#file-name'), /Texte collé \(20[.,]0 Mio\)/);
    assert.equal(await page.inputValue('#input'), '');
    // A run cancelled half way leaves the page ready for the next one.
    await page.selectOption('#width', '16');
    await page.click('#decode');
    await page.waitForSelector('#cancel:not([hidden])');
    await page.click('#cancel');
    assert.equal(await page.textContent('#status'), 'Décodage annulé.');
    assert.equal(await page.isHidden('#progress'), true);
    assert.equal(await page.isHidden('#results'), true);

    await page.evaluate(() => {
      window.longest = 0;
      window.progressSeen = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.longest = Math.max(window.longest, e.duration);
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
    // 20 MB of text decodes faster at 16 bits than it is written here.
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
    const longest = await page.evaluate(() => window.longest);
    const cause = await page.evaluate(() => window.frameCause);
    const steps = await page.evaluate(() => performance.getEntriesByType('measure')
      .filter((m) => m.name.startsWith('render')).map((m) => `${m.name} ${Math.round(m.duration)} ms`).join(', '));
    const result = await page.evaluate(() => window.deltaWorkbench.result());
    assert.equal(result.frameCount, count);
    assert.equal(result.summary.error, 1);
    assert.equal(result.summary.invalid + result.summary.ok, count - 1);
    assert.ok(seen.some((p) => p > 0 && p < 100), `progress values seen: ${seen.slice(0, 20)}`);
    const rows = await tableRows(page, 'frames');
    assert.equal(rows.length, 25);
    // The next page of frames, and the page that holds the bad line.
    await page.click('#frames-next');
    assert.equal((await tableRows(page, 'frames'))[0][0], '26');
    for (let p = 2; p < Math.ceil(badLine / 25); p++) await page.evaluate(() => document.getElementById('frames-next').click());
    const bad = (await tableRows(page, 'frames')).find((r) => r[1] === String(badLine));
    assert.ok(bad, 'the bad line is listed');
    assert.equal(bad[2], 'erreur');
    assert.match(bad[4], /« n » non hexadécimal en colonne 1/);
    const chart = await page.evaluate(() => window.deltaWorkbench.chart());
    assert.equal(chart.data.length, 11); // the first ten frames overlaid
    await page.screenshot({ path: path.join(shots, 'large.png'), fullPage: true });
    console.log(`20 MB input (${(text.length / 1048576).toFixed(1)} MiB, ${count} frames, ${result.summary.samples} samples): `
      + `decoded and shown in ${elapsed} ms; longest main-thread task ${longest.toFixed(0)} ms; `
      + `${seen.length} progress updates; longest frame ${JSON.stringify(cause)}; drawing steps: ${steps}`);
    extra.delete('/large.txt');
    assert.ok(statSync(path.join(shots, 'large.png')).size > 0);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});
