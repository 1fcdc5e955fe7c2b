// The WebAssembly core through its JavaScript wrapper: the format's worked
// examples, round trips through the encoder, long frames decoded a piece at
// a time by the stream decoder, the container's header and lengths, the code
// reader, and refusals.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { coreFromBuild, wasmPath } from './wasm-path.mjs';
import { PIECE_BYTES, sampleType } from '../../src/core.js';

const core = await coreFromBuild();
const frame = (...b) => Uint8Array.from(b);

// The first index where two long series differ, or -1 (a readable failure
// where a deep comparison of millions of values would be slow).
function firstDifference(a, b) {
  if (a.length !== b.length) return Math.min(a.length, b.length);
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return i;
  return -1;
}

test('worked examples at every width', () => {
  const cases = [
    { bytes: [0x2a, 0x1d], width: 8, samples: [1, 3, 0], bit: 13 },
    { bytes: [0x2a, 0x1d], width: 16, samples: [1, 3, 0], bit: 13 },
    { bytes: [0x2a, 0x1d], width: 32, samples: [1, 3, 0], bit: 13 },
    { bytes: [0x16, 0x38, 0x01], width: 8, samples: [255, 0, 156], bit: 19 },
    { bytes: [0x16, 0x38, 0x01], width: 16, samples: [-1, 0, -100], bit: 19 },
    { bytes: [0x16, 0x38, 0x01], width: 32, samples: [-1, 0, -100], bit: 19 },
    // One 14-bit code, then 10 zero bits: more than the padding of a byte.
    { bytes: [0x21, 0x00, 0x00], width: 16, samples: [128], bit: 14, outcome: 'truncated' },
    { bytes: [0x21, 0x00, 0x00], width: 32, samples: [128], bit: 14, outcome: 'truncated' },
  ];
  for (const c of cases) {
    const r = core.decodeFrame(frame(...c.bytes), c.width);
    assert.equal(r.outcome, c.outcome || 'ok', JSON.stringify(c));
    assert.deepEqual(Array.from(r.samples), c.samples, JSON.stringify(c));
    assert.deepEqual([r.bit, r.bitsLeft], [c.bit, c.bytes.length * 8 - c.bit], JSON.stringify(c));
  }
});

test('an invalid code is reported with its bit offset and the samples before it', () => {
  let r = core.decodeFrame(frame(0x21, 0x00, 0x00), 8);
  assert.equal(r.outcome, 'invalid');
  assert.equal(r.samples.length, 0);
  assert.equal(r.bit, 0);
  // Two good samples (1, 3: 3 + 5 bits) then the same invalid code at bit 8.
  const good = core.encode([1, 3], 8).bytes; // one byte: 8 bits exactly
  assert.equal(good.length, 1);
  r = core.decodeFrame(frame(good[0], 0x21, 0x00, 0x00), 8);
  assert.equal(r.outcome, 'invalid');
  assert.deepEqual(Array.from(r.samples), [1, 3]);
  assert.equal(r.bit, 8);
});

test('the module imports nothing: no C library behind it', () => {
  assert.deepEqual(WebAssembly.Module.imports(new WebAssembly.Module(readFileSync(wasmPath))), []);
});

test('the sample types follow the width', () => {
  assert.ok(core.decodeFrame(frame(0x2a, 0x1d), 8).samples instanceof Uint8Array);
  assert.ok(core.decodeFrame(frame(0x2a, 0x1d), 16).samples instanceof Int16Array);
  assert.ok(core.decodeFrame(frame(0x2a, 0x1d), 32).samples instanceof Int32Array);
  assert.throws(() => core.decodeFrame(frame(0x2a), 12), /not 8, 16 or 32/);
  assert.throws(() => core.encode([1], 24), /not 8, 16 or 32/);
});

// A reproducible series: a random walk with now and then a jump.
function series(count, width, seed) {
  let s = seed >>> 0;
  const rand = () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32);
  const [lo, hi] = width === 8 ? [0, 255] : width === 16 ? [-32768, 32767] : [-(2 ** 31), 2 ** 31 - 1];
  const out = [];
  let v = 0;
  for (let i = 0; i < count; i++) {
    const r = rand();
    if (r < 0.02) v = Math.floor(lo + rand() * (hi - lo + 1));
    else v = Math.min(hi, Math.max(lo, v + Math.round((rand() - 0.5) * (r < 0.5 ? 3 : 200))));
    out.push(v);
  }
  out.push(lo, hi, lo, 0, hi); // the extremes and the largest steps
  return out;
}

test('round trips through the encoder at every width', () => {
  for (const width of [8, 16, 32]) {
    for (const count of [0, 1, 7, 8, 9, 1000]) {
      const values = series(count, width, width * 1000 + count);
      const e = core.encode(values, width);
      assert.equal(e.status, 'ok');
      const d = core.decodeFrame(e.bytes, width);
      assert.equal(d.outcome, 'ok', `width ${width} count ${count}`);
      assert.deepEqual(Array.from(d.samples), values, `width ${width} count ${count}`);
    }
  }
});

// The module's DecodeFrame over a whole frame in one call, whatever its
// length: what the wrapper's pieces must add up to.
function oneCall(bytes, width) {
  const Type = sampleType(width);
  const capacity = bytes.length * 4;
  const reportAt = (bytes.length + 7) & ~7;
  const samplesAt = reportAt + 32;
  const m = core.scratch(samplesAt + capacity * Type.BYTES_PER_ELEMENT);
  m.u8.set(bytes, m.base);
  const code = core.x.web_frame_decode(m.base, bytes.length, width, m.base + samplesAt, capacity, m.base + reportAt);
  const u64 = core.views().u64;
  const field = (i) => Number(u64[((m.base + reportAt) >>> 3) + i]);
  return { outcome: core.outcomes[code], samples: new Type(core.views().u8.buffer, m.base + samplesAt, field(0)).slice(),
    bit: field(1), bitsLeft: field(2) };
}

test('a frame longer than one piece: the stream decoder gives what one call gives', () => {
  // 1.5 million samples: several pieces, cut inside codes.
  const values = series(1_500_000, 16, 7);
  const e = core.encode(values, 16).bytes;
  assert.ok(e.length > 2 * PIECE_BYTES);
  const d = core.decodeFrame(e, 16);
  assert.equal(d.outcome, 'ok');
  assert.equal(firstDifference(d.samples, values), -1);
  // Cut inside the last codes, a 1 bit after the padding, an invalid code:
  // the same outcome, bits and samples as one call over the whole frame.
  const v8 = series(1_500_000, 8, 9);
  const e8 = core.encode(v8, 8).bytes;
  const variants = {
    cut: [e8.subarray(0, e8.length - 1), 8],
    'bit after the padding': [Uint8Array.from([...e.subarray(0, e.length - 1), e.at(-1) | 0x80]), 16],
    invalid: [Uint8Array.from([...e8, 0x21, 0x00, 0x00]), 8],
  };
  const seen = new Set();
  for (const [name, [bytes, width]] of Object.entries(variants)) {
    const want = oneCall(bytes, width);
    const got = core.decodeFrame(bytes, width);
    seen.add(got.outcome);
    assert.deepEqual([got.outcome, got.bit, got.bitsLeft, got.samples.length], [want.outcome, want.bit, want.bitsLeft, want.samples.length], name);
    assert.equal(firstDifference(got.samples, want.samples), -1, name);
  }
  assert.ok(seen.has('invalid') && seen.has('truncated'), [...seen].join());
  // The invalid code is where the code reader finds it by walking the codes.
  const invalid = variants.invalid[0];
  const i = core.decodeFrame(invalid, 8);
  const at = core.readCodes(invalid, 8, i.samples.length, 1)[0];
  assert.equal(at.kind, 'invalid');
  assert.equal(i.bit, at.bit);
});

test('container header and frame lengths', () => {
  assert.deepEqual(Array.from(core.containerHeader(16)), [0x89, 0x4d, 0x56, 0x46, 1, 16, 0, 0]);
  assert.throws(() => core.containerHeader(12), /not 8, 16 or 32/);
  const lengths = [[0, [0]], [127, [0x7f]], [128, [0x80, 0x01]], [300, [0xac, 0x02]], [2 ** 32, [0x80, 0x80, 0x80, 0x80, 0x10]]];
  for (const [n, bytes] of lengths) assert.deepEqual(Array.from(core.frameLength(n)), bytes, String(n));
});

test('values out of the width are refused with their index', () => {
  const cases = [
    { values: [1, 256], width: 8, index: 1 },
    { values: [-1], width: 8, index: 0 },
    { values: [0, 0, 32768], width: 16, index: 2 },
    { values: [-32769], width: 16, index: 0 },
    { values: [2n ** 31n], width: 32, index: 0 },
    { values: [5, -(2n ** 31n) - 1n], width: 32, index: 1 },
    { values: [1, 2n ** 70n], width: 32, index: 1 },
  ];
  for (const c of cases) assert.deepEqual(core.encode(c.values, c.width), { status: 'out-of-range', index: c.index });
});

test('the code reader walks a frame code by code', () => {
  const codes = core.readCodes(frame(0x2a, 0x1d), 8);
  const steps = codes.filter((c) => c.kind === 'class').map((c) => c.step);
  assert.deepEqual(steps, [1, 2, -3]);
  let bit = 0;
  for (const c of codes) {
    assert.equal(c.bit, bit);
    assert.equal(c.bits.length, c.length);
    bit += c.length;
  }
  assert.equal(codes.at(-1).kind, 'truncated'); // the padding
  assert.equal(bit, 16);

  const esc = core.readCodes(core.encode([128], 8).bytes, 8)[0];
  assert.equal(esc.kind, 'escape');
  assert.equal(esc.raw, 128);
  assert.equal(esc.bits, '1001' + (128).toString(2).padStart(8, '0'));

  const invalid = core.readCodes(frame(0x21, 0x00, 0x00), 8);
  assert.equal(invalid.length, 1);
  assert.equal(invalid[0].kind, 'invalid');
  assert.equal(invalid[0].cls, 8); // begins as class 8, beyond an 8-bit decoder's reach
  assert.equal(invalid[0].length, 13);

  // Skipping codes: the third code alone.
  const third = core.readCodes(frame(0x2a, 0x1d), 8, 2, 1);
  assert.equal(third.length, 1);
  assert.equal(third[0].step, -3);
  assert.equal(third[0].bit, codes[2].bit);
});
