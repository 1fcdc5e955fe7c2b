// The shared table of cases (tests/conformance) read through the page's
// engine, the code the page runs on a text or a file: every row's outcome,
// samples, bits, frame number, line and column. Inputs are fed in pieces of
// several sizes, cutting lines, headers, lengths and frames anywhere.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bytesSource, decodeFile, decodeText, frameAt, readSeries } from '../../src/engine.js';
import { coreFromBuild } from './wasm-path.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const tables = path.resolve(here, '../../../tests/conformance');
const core = await coreFromBuild();

// Whole inputs, and pieces small enough to cut everything.
const PIECES = [Infinity, 1, 2, 3, 7];

function unescape(s) {
  return s.replace(/\\(.)/g, (m, c) => ({ n: '\n', t: '\t', r: '\r' })[c] ?? c);
}

function readTable(name) {
  return readFileSync(path.join(tables, name), 'utf8').split('\n')
    .filter((line) => line !== '' && !line.startsWith('#'))
    .map((line) => line.split('\t'));
}

// The cases of frames.tsv: { name, kind, width, input, rows } in file order.
function frameCases() {
  const cases = new Map();
  for (const r of readTable('frames.tsv')) {
    assert.equal(r.length, 11, r[0]);
    if (!cases.has(r[0])) cases.set(r[0], { name: r[0], kind: r[1], width: Number(r[2]), input: r[3], rows: [] });
    cases.get(r[0]).rows.push({ frame: r[4], line: r[5], outcome: r[6], samples: r[7], bit: r[8], bits_left: r[9], column: r[10] });
  }
  return [...cases.values()];
}

// A result's rows in the table's columns.
function reported(result, kind) {
  return Array.from({ length: result.frameCount }, (_, i) => {
    const f = frameAt(result, i);
    const error = f.status === 'error';
    return {
      frame: f.frame === 0 ? '-' : String(f.frame),
      line: kind === 'hex' ? String(f.line) : '-',
      outcome: f.status,
      samples: f.samples.length === 0 ? '-' : Array.from(f.samples).join(','),
      bit: error ? '-' : String(f.bit),
      bits_left: error ? '-' : String(f.bitsLeft),
      column: error && kind === 'hex' ? String(f.error.column) : '-',
    };
  });
}

const cases = frameCases();

test('the table holds every kind of case', () => {
  const outcomes = new Set(cases.flatMap((c) => c.rows.map((r) => `${c.kind} ${r.outcome}`)));
  for (const want of ['hex ok', 'hex truncated', 'hex invalid', 'hex error', 'container ok', 'container truncated', 'container error']) {
    assert.ok(outcomes.has(want), want);
  }
});

test('every frame of the table, text fed in pieces', async () => {
  for (const c of cases.filter((c) => c.kind === 'hex')) {
    const bytes = new TextEncoder().encode(unescape(c.input));
    for (const piece of PIECES) {
      const r = await decodeText(core, bytesSource(bytes, piece), c.width);
      assert.equal(r.width, c.width);
      assert.deepEqual(reported(r, 'hex'), c.rows, `${c.name}, pieces of ${piece}`);
    }
  }
});

test('every file of the table, fed in pieces', async () => {
  for (const c of cases.filter((c) => c.kind === 'container')) {
    const bytes = Buffer.from(c.input, 'hex');
    for (const piece of PIECES) {
      const r = await decodeFile(core, bytesSource(bytes, piece), c.width);
      assert.deepEqual(reported(r, 'container'), c.rows, `${c.name}, pieces of ${piece}`);
      const header = c.rows.at(-1).outcome === 'error' && c.rows.at(-1).frame === '-';
      assert.equal(r.source, header ? 'unreadable' : bytes[0] === 0x89 ? 'container' : 'plain', c.name);
      assert.equal(r.width, c.width, c.name);
    }
  }
});

test('a container is read at its header\'s width whatever width was asked', async () => {
  for (const c of cases.filter((c) => c.kind === 'container' && c.input.startsWith('894D5646') && c.input.length > 16)) {
    for (const asked of [8, 16, 32]) {
      const r = await decodeFile(core, bytesSource(Buffer.from(c.input, 'hex'), 5), asked);
      assert.equal(r.width, c.width, c.name);
      assert.equal(r.askedWidth, asked);
      assert.deepEqual(reported(r, 'container'), c.rows, `${c.name} asked at ${asked}`);
    }
  }
});

test('every decoded frame of the text cases reads the same as a plain file in pieces (the stream decoder)', async () => {
  for (const c of cases.filter((c) => c.kind === 'hex')) {
    const text = await decodeText(core, bytesSource(new TextEncoder().encode(unescape(c.input))), c.width);
    for (let i = 0; i < text.frameCount; i++) {
      const f = frameAt(text, i);
      if (f.status === 'error') continue;
      assert.notEqual(f.bytes[0], 0x89); // would be taken for a container
      for (const piece of [1, 4, Infinity]) {
        const file = await decodeFile(core, bytesSource(f.bytes, piece), c.width);
        assert.equal(file.frameCount, 1);
        const g = frameAt(file, 0);
        assert.deepEqual([g.frame, g.status, Array.from(g.samples), g.bit, g.bitsLeft],
          [1, f.status, Array.from(f.samples), f.bit, f.bitsLeft], `${c.name} frame ${f.frame}, pieces of ${piece}`);
      }
    }
  }
});

test('every series line of the table, through the encoder\'s reader', () => {
  const rows = readTable('series.tsv');
  assert.ok(rows.length > 10);
  for (const [text, kind, values, column, token] of rows) {
    const line = unescape(text);
    const r = readSeries(core, line);
    const got = r.series.length === 1 ? 'data' : r.errors.length === 1 ? 'error' : 'skip';
    assert.equal(got, kind, JSON.stringify(line));
    assert.equal(r.series.length + r.errors.length, kind === 'skip' ? 0 : 1, JSON.stringify(line));
    if (kind === 'data') assert.equal(Array.from(r.series[0].values).join(','), values, JSON.stringify(line));
    if (kind === 'error') {
      assert.equal(String(r.errors[0].column), column, JSON.stringify(line));
      assert.equal(r.errors[0].token, token, JSON.stringify(line));
    }
  }
});
