// Text to frames and the decoding of a whole text: the hexadecimal rules,
// bad lines reported with their numbers without stopping the others.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseLine, parseValues, toHex } from '../../src/hex.js';
import { decodeText, frameAt } from '../../src/engine.js';
import { coreFromBuild } from './wasm-path.mjs';

const core = await coreFromBuild();

test('hexadecimal lines', () => {
  const frames = [
    ['2A1D', [0x2a, 0x1d]],
    ['2a1d', [0x2a, 0x1d]],
    ['0x2A1D', [0x2a, 0x1d]],
    ['0X 2a 1D', [0x2a, 0x1d]],
    ['  2A\t1D  ', [0x2a, 0x1d]],
    ['2A 1D\r', [0x2a, 0x1d]],
    ['16 38 01', [0x16, 0x38, 0x01]],
  ];
  for (const [text, bytes] of frames) assert.deepEqual(Array.from(parseLine(text).bytes), bytes, text);
  for (const skipped of ['', '   ', '\r', '# a comment', '  # 2A1D']) assert.equal(parseLine(skipped), null);
  const errors = [
    ['2A1', 'odd-digits', 3],
    ['2 A1D', 'split-pair', 2],
    ['2G1D', 'bad-char', 2],
    ['zz', 'bad-char', 1],
    ['0x', 'no-digits', 3],
    ['2A-1D', 'bad-char', 3],
  ];
  for (const [text, error, column] of errors) {
    const r = parseLine(text);
    assert.equal(r.error, error, text);
    assert.equal(r.column, column, text);
  }
});

test('value lists and hexadecimal output', () => {
  assert.deepEqual(parseValues('1, 3 ;0\n-100\t+7').values, [1n, 3n, 0n, -100n, 7n]);
  assert.deepEqual(parseValues('1 2.5 3'), { error: 'bad-number', index: 1, token: '2.5' });
  assert.deepEqual(parseValues('  '), { error: 'no-values' });
  assert.equal(toHex(Uint8Array.from([0x2a, 0x1d, 0x01])), '2A1D01');
});

test('a text of frames: outcomes by line, bad lines do not stop the others', () => {
  const text = ['# capture', '2A 1D', '', '21 00 00', '2G', '16 38 01', '0x'].join('\n');
  const r = decodeText(core, text, 8);
  const frames = Array.from({ length: r.frameCount }, (_, i) => frameAt(r, i));
  assert.deepEqual(frames.map((f) => [f.line, f.status]), [
    [2, 'ok'], [4, 'invalid'], [5, 'error'], [6, 'ok'], [7, 'error'],
  ]);
  assert.deepEqual(Array.from(frames[0].samples), [1, 3, 0]);
  assert.equal(frames[1].invalidBit, 0);
  assert.deepEqual(frames[2].error, { error: 'bad-char', column: 2, char: 'G' });
  assert.deepEqual(Array.from(frames[3].samples), [255, 0, 156]);
  assert.deepEqual(Array.from(frames[3].bytes), [0x16, 0x38, 0x01]);
  assert.equal(frames[4].error.error, 'no-digits');

  const wide = decodeText(core, text, 16);
  assert.deepEqual(Array.from(frameAt(wide, 1).samples), [128]);
  assert.deepEqual(Array.from(frameAt(wide, 3).samples), [-1, 0, -100]);
});

test('progress is reported up to the whole text', () => {
  const line = '2A1D'.repeat(50) + '\n';
  const text = line.repeat(20000);
  const seen = [];
  const r = decodeText(core, text, 16, (done, total) => seen.push([done, total]), 0);
  assert.equal(r.frameCount, 20000);
  assert.ok(seen.length > 1);
  assert.deepEqual(seen.at(-1), [text.length, text.length]);
  for (let i = 1; i < seen.length; i++) assert.ok(seen[i][0] >= seen[i - 1][0]);
});
