// The engine beyond the shared table: what the page does with texts and files
// of its own (long lines cut into pieces, a byte order mark, characters
// outside ASCII, a container cut between two codes), progress, and the
// encoding path from lines of integers to a container and back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PIECE_BYTES } from '../../src/core.js';
import {
  bytesSource, containerParts, decodeFile, decodeText, encodeText, frameAt, looksLikeContainer, looksLikeText,
  textSource, toHex,
} from '../../src/engine.js';
import { coreFromBuild } from './wasm-path.mjs';

const core = await coreFromBuild();
const frames = (r) => Array.from({ length: r.frameCount }, (_, i) => frameAt(r, i));
const concat = (parts) => Buffer.concat(parts.map((p) => Buffer.from(p)));

test('a text of frames: numbers skip blank and comment lines, bad lines keep their number', async () => {
  const text = ['# capture', '2A 1D', '', '21 00 00', '2G', '   # 2A', '16 38 01\r', '0x', 'zé'].join('\n');
  const r = await decodeText(core, textSource(text), 16);
  assert.deepEqual(frames(r).map((f) => [f.frame, f.line, f.status]), [
    [1, 2, 'ok'], [2, 4, 'truncated'], [3, 5, 'error'], [4, 7, 'ok'], [5, 8, 'ok'], [6, 9, 'error'],
  ]);
  const [first, cut, bad, crlf, empty, accent] = frames(r);
  assert.deepEqual(Array.from(first.samples), [1, 3, 0]);
  assert.deepEqual([Array.from(cut.samples), cut.bit, cut.bitsLeft], [[128], 14, 10]);
  assert.deepEqual(bad.error, { error: 'bad-char', column: 2, char: 'G' });
  assert.deepEqual(Array.from(crlf.bytes), [0x16, 0x38, 0x01]);
  assert.deepEqual([empty.samples.length, empty.bytes.length, empty.bit, empty.bitsLeft], [0, 0, 0, 0]);
  assert.deepEqual(accent.error, { error: 'bad-char', column: 1, char: 'z' });
  // A character beyond ASCII is named whole, at its byte column.
  const e = frames(await decodeText(core, textSource('2A1Dé\n°'), 8)).map((f) => f.error);
  assert.deepEqual(e, [{ error: 'bad-char', column: 5, char: 'é' }, { error: 'bad-char', column: 1, char: '°' }]);
});

test('a byte order mark and a last line without its line end', async () => {
  const bom = Uint8Array.from([0xef, 0xbb, 0xbf, ...new TextEncoder().encode('2A1D\n\n16 38 01')]);
  const r = await decodeText(core, bytesSource(bom), 8);
  assert.deepEqual(frames(r).map((f) => [f.frame, f.line, f.status, Array.from(f.samples)]), [
    [1, 1, 'ok', [1, 3, 0]], [2, 3, 'ok', [255, 0, 156]],
  ]);
  assert.equal((await decodeText(core, textSource(''), 8)).frameCount, 0);
  assert.equal((await decodeText(core, textSource('\n\n# only comments\n'), 8)).frameCount, 0);
});

test('a line longer than a piece, read in pieces, is one frame', async () => {
  const values = Array.from({ length: 400_000 }, (_, i) => (i * 7919) % 65536 - 32768);
  const bytes = core.encode(values, 16).bytes;
  const hex = toHex(bytes);
  assert.ok(hex.length > 2 * PIECE_BYTES);
  // Blanks between the pairs, and a bad character far into a second line.
  const text = hex.replace(/(..)/g, '$1 ') + '\n' + hex + 'x\n';
  for (const piece of [100_000, PIECE_BYTES + 1]) {
    const r = await decodeText(core, bytesSource(new TextEncoder().encode(text), piece), 16);
    const [f, g] = frames(r);
    assert.equal(f.status, 'ok');
    assert.deepEqual(Array.from(f.bytes.subarray(0, 4)), Array.from(bytes.subarray(0, 4)));
    assert.equal(f.bytes.length, bytes.length);
    assert.deepEqual(Array.from(f.samples), values);
    assert.deepEqual(g.error, { error: 'bad-char', column: hex.length + 1, char: 'x' });
    assert.equal(r.bytes.length, bytes.length); // a bad line keeps no bytes
  }
});

test('an error line keeps the text around its error, wherever the pieces cut it', async () => {
  const long = '2A'.repeat(40_000); // 80 000 characters: past the first bytes a line keeps
  const cases = [
    // [line, what is marked, text before it, text after it, cut before, cut after]
    ['2A 1D zz 16', 'z', '2A 1D ', 'z 16', false, false],
    ['2A 1 D', ' ', '2A 1', 'D', false, false], // a blank inside a pair
    ['2A 1D 3', '3', '2A 1D ', '', false, false], // the digit without a partner
    ['éé 2A', 'é', '', 'é 2A', false, false],
    [long + 'q' + long, 'q', long.slice(-32), long.slice(0, 32), true, true],
    [long + ' 1D 2', '2', (long + ' 1D ').slice(-32), '', true, false],
  ];
  for (const [line, char, before, after, cutBefore, cutAfter] of cases) {
    const text = new TextEncoder().encode('2A1D\n' + line + '\n16 38 01');
    for (const piece of [1, 3, 7, 1 << 20]) {
      if (piece < 7 && text.length > 1000) continue; // a long line a byte at a time is slow, and 7 cuts it as well
      const r = await decodeText(core, bytesSource(text, piece), 16);
      const f = frameAt(r, 1);
      assert.equal(f.status, 'error', line.slice(0, 20));
      assert.deepEqual(f.excerpt, { before, char, after, cutBefore, cutAfter }, `${line.slice(0, 20)} in pieces of ${piece}`);
      assert.equal(frameAt(r, 0).excerpt, null); // good lines keep nothing
    }
  }
});

test('a container whose file ends between two codes of a frame: that frame is truncated', async () => {
  const values = [[1, 2, 3], [5, -5, 300, 0]];
  const bytes = values.map((v) => core.encode(v, 16).bytes);
  const whole = concat(containerParts(core, bytes, 16));
  // The second frame's length says one byte more than the file holds.
  const file = Buffer.concat([whole.subarray(0, 8 + 1 + bytes[0].length), core.frameLength(bytes[1].length + 1), bytes[1]]);
  const r = await decodeFile(core, bytesSource(file, 3), 16);
  const [a, b] = frames(r);
  assert.deepEqual([a.frame, a.status, Array.from(a.samples)], [1, 'ok', values[0]]);
  assert.deepEqual([b.frame, b.status, Array.from(b.samples)], [2, 'truncated', values[1]]);
  assert.deepEqual(b.cut, { row: 1, length: bytes[1].length + 1, have: bytes[1].length });
  // Empty and short files: one plain frame.
  for (const short of [[], [0x89], [0x89, 0x4d, 0x56]]) {
    const p = await decodeFile(core, bytesSource(Uint8Array.from(short)), 8);
    assert.deepEqual([p.source, p.frameCount, frameAt(p, 0).frame, frameAt(p, 0).bytes.length], ['plain', 1, 1, short.length]);
  }
  // The header's errors name what is wrong.
  for (const [header, error] of [['894D564602100000', 'bad-version'], ['894D564601180000', 'bad-width'],
    ['894D564601100100', 'bad-reserved'], ['894D5646011000', 'cut-header']]) {
    const h = await decodeFile(core, bytesSource(Buffer.from(header, 'hex'), 2), 16);
    assert.deepEqual(frames(h).map((f) => [f.frame, f.status, f.error]), [[0, 'error', { error }]], header);
    assert.equal(h.source, 'unreadable');
  }
});

test('files are told apart by their first bytes', () => {
  assert.equal(looksLikeContainer(Uint8Array.from([0x89, 0x4d, 0x56, 0x46, 1, 8, 0, 0])), true);
  assert.equal(looksLikeContainer(new TextEncoder().encode('2A1D')), false);
  assert.equal(looksLikeText(new TextEncoder().encode('# frames\r\n2A 1D\t\n0xé\f')), true);
  for (const binary of [[0x89, 0x4d], [0x2a, 0x00, 0x1d], [0x16, 0x38, 0x01], [0x41, 0x7f]]) {
    assert.equal(looksLikeText(Uint8Array.from(binary)), false, String(binary));
  }
});

test('progress is reported up to the whole input', async () => {
  const line = '2A1D'.repeat(50) + '\n';
  const text = line.repeat(20000);
  const seen = [];
  const r = await decodeText(core, bytesSource(new TextEncoder().encode(text), 65536), 16,
    (done, total) => seen.push([done, total]), 0);
  assert.equal(r.frameCount, 20000);
  assert.ok(seen.length > 1);
  assert.deepEqual(seen.at(-1), [text.length, text.length]);
  for (let i = 1; i < seen.length; i++) assert.ok(seen[i][0] >= seen[i - 1][0]);
});

test('encoding: one series a line, one frame each, into a container that reads back the same', async () => {
  const text = '# two series\n1, 2 ;3\n\n0x10 -0x10 -3\r\n';
  const e = encodeText(core, text, 16);
  assert.deepEqual(e.frames.map((f) => [f.frame, f.line, Array.from(f.values, Number)]), [
    [1, 2, [1, 2, 3]], [2, 4, [16, -16, -3]],
  ]);
  const file = concat(containerParts(core, e.frames.map((f) => f.bytes), 16));
  const r = await decodeFile(core, bytesSource(file, 4), 8);
  assert.equal(r.width, 16);
  assert.deepEqual(frames(r).map((f) => [f.frame, f.status, Array.from(f.samples)]), [
    [1, 'ok', [1, 2, 3]], [2, 'ok', [16, -16, -3]],
  ]);
  // The first bad line is named by its line and frame number, column and
  // token; a value the width cannot hold by its line and position.
  assert.deepEqual(encodeText(core, '1 2\n\n3 4x\n5 ,', 16),
    { error: 'not-integer', frame: 2, line: 3, column: 4, token: '4x', count: 2 });
  assert.deepEqual(encodeText(core, '1 2\n3 40000', 16),
    { error: 'out-of-range', frame: 2, line: 2, index: 1, value: 40000n });
  assert.deepEqual(encodeText(core, ' \n# none\n', 16), { error: 'no-values' });
});
