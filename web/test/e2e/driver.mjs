// What the end-to-end tests share: the built page served over loopback (and
// any extra body a test serves beside it), Debian's chromium driven through
// playwright-core with a profile of its own, and helpers to open the page,
// decode and read tables. A test file calls useBrowser() once.
import { after, before } from 'node:test';
import { createServer } from 'node:http';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL, fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const site = process.env.WEB_SITE || path.resolve(here, '../../../build-web/site');
export const shots = process.env.WEB_SCREENSHOTS || path.resolve(here, '../../../build-web/screenshots');
// The build folder, where the module is and where reports are written.
export const build = path.dirname(site);

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.txt': 'text/plain' };

// The running browser and server, once useBrowser's hook has run.
export const driver = {
  browser: null,
  origin: null,
  extra: new Map(), // path -> body served besides the site (a large input)
};

export function useBrowser() {
  let server;
  let profile;
  before(async () => {
    mkdirSync(shots, { recursive: true });
    server = createServer((req, res) => {
      const url = new URL(req.url, 'http://127.0.0.1');
      if (driver.extra.has(url.pathname)) {
        res.writeHead(200, { 'content-type': 'text/plain' });
        res.end(driver.extra.get(url.pathname));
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
    driver.origin = `http://127.0.0.1:${server.address().port}`;
    profile = mkdtempSync(path.join(tmpdir(), 'web-e2e-profile-'));
    driver.browser = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      acceptDownloads: true,
      viewport: { width: 1200, height: 900 },
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
  });
  after(async () => {
    await driver.browser?.close();
    server?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });
  return driver;
}

// A new tab on the page ('http', the default, or 'file'), ready to decode;
// page.problems collects its errors. `query` is added to the address.
export async function openPage(where = 'http', { viewport = null, query = '' } = {}) {
  const page = await driver.browser.newPage();
  if (viewport) await page.setViewportSize(viewport);
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
  const url = where === 'file' ? pathToFileURL(path.join(site, 'index.html')).href : driver.origin + '/';
  await page.goto(url + query);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 15000 });
  page.problems = problems;
  return page;
}

export async function decode(page, text, width) {
  await page.fill('#input', text);
  await page.evaluate(() => { document.getElementById('status').textContent = ''; });
  await page.selectOption('#width', String(width));
  await page.click('#decode');
  await page.waitForFunction(() => /^(Décodage terminé|Decoding done)/.test(document.getElementById('status').textContent),
    null, { timeout: 60000 });
}

// The rows of a table body as arrays of cell texts.
export function tableRows(page, id) {
  return page.$$eval(`#${id} tbody tr`, (rows) => rows.map((r) => Array.from(r.cells, (c) => c.textContent)));
}
