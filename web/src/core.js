// The codec core in WebAssembly, wrapped for JavaScript: bytes and numbers go
// in and out of the module's memory; the module does all the decoding,
// encoding and code reading.

const SAMPLE_TYPES = { 8: Uint8Array, 16: Int16Array, 32: Int32Array };
export const WIDTHS = [8, 16, 32];

// Samples handed back by one call of the decoder at most.
const CHUNK_SAMPLES = 1 << 20;
// The kinds of code the reader reports, in the module's numbering.
export const CODE_KINDS = ['class', 'escape', 'invalid', 'truncated'];

function align8(n) {
  return (n + 7) & ~7;
}

export class Core {
  constructor(instance) {
    this.x = instance.exports;
  }

  // A scratch area of `bytes` bytes in the module's memory, and views of
  // that memory (taken again when growing it has detached the old ones).
  scratch(bytes) {
    const base = this.x.web_scratch(bytes);
    if (base === 0) throw new CoreError('memory', 'the WebAssembly memory cannot grow to ' + bytes + ' bytes');
    return { base, ...this.views() };
  }

  views() {
    const buffer = this.x.memory.buffer;
    if (!this.cached || this.cached.buffer !== buffer) {
      this.cached = { buffer, u8: new Uint8Array(buffer), u32: new Uint32Array(buffer) };
    }
    return this.cached;
  }

  // Decodes one whole frame (a Uint8Array) at `width` (8, 16 or 32).
  // Returns { status: 'ok' | 'invalid', samples, invalidBit }: samples is a
  // Uint8Array, Int16Array or Int32Array of the samples decoded (up to the
  // invalid code, for an invalid frame); invalidBit is the bit offset of the
  // invalid code from the frame's first bit, or -1.
  // With `sink`, the samples are handed to sink(view) instead, in one or more
  // views of the module's memory that are valid only during the call, and
  // samples is null.
  decodeFrame(bytes, width, sink = null) {
    const Type = SAMPLE_TYPES[width];
    if (!Type) throw new CoreError('width', 'width ' + width + ' is not 8, 16 or 32');
    // Every code is at least 2 bits: a frame holds at most 4 samples a byte.
    const capacity = Math.max(1, Math.min(bytes.length * 4, CHUNK_SAMPLES));
    const resultAt = align8(bytes.length);
    const samplesAt = resultAt + 16;
    const m = this.scratch(samplesAt + capacity * Type.BYTES_PER_ELEMENT);
    m.u8.set(bytes, m.base);
    if (this.x.web_frame_begin(width) !== 0) throw new CoreError('width', 'width ' + width + ' refused');
    const parts = [];
    let total = 0;
    let pos = 0;
    const out = { status: 'ok', samples: null, invalidBit: -1 };
    const r = (m.base + resultAt) >>> 2;
    for (;;) {
      const status = this.x.web_frame_next(m.base + pos, bytes.length - pos, m.base + samplesAt, capacity,
        m.base + resultAt);
      const n = m.u32[r];
      const view = new Type(m.u8.buffer, m.base + samplesAt, n);
      if (sink) sink(view);
      else parts.push(view.slice());
      total += n;
      if (status === 0) {
        pos += m.u32[r + 1];
        continue;
      }
      if (status === 2) {
        out.status = 'invalid';
        out.invalidBit = pos * 8 + m.u32[r + 2];
      } else if (status !== 1) {
        throw new CoreError('state', 'the decoder refused the call (' + status + ')');
      }
      break;
    }
    if (!sink) out.samples = parts.length === 1 ? parts[0] : concat(Type, parts, total);
    return out;
  }

  // Encodes `values` (an array of BigInt or integer Numbers) as one frame at
  // `width`. Returns { status: 'ok', bytes } or { status: 'out-of-range',
  // index } for the first value the width cannot hold.
  encode(values, width) {
    if (!SAMPLE_TYPES[width]) throw new CoreError('width', 'width ' + width + ' is not 8, 16 or 32');
    const count = values.length;
    for (let i = 0; i < count; i++) {
      const v = BigInt(values[i]);
      if (v < -(1n << 63n) || v >= 1n << 63n) return { status: 'out-of-range', index: i };
    }
    const capacity = this.x.web_max_encoded_size(count, width);
    const valuesAt = 0;
    const resultAt = count * 8;
    const outAt = resultAt + 16;
    const m = this.scratch(outAt + capacity);
    const v64 = new BigInt64Array(m.u8.buffer, m.base + valuesAt, count);
    for (let i = 0; i < count; i++) v64[i] = BigInt(values[i]);
    const status = this.x.web_encode(m.base + valuesAt, count, width, m.base + outAt, capacity, m.base + resultAt);
    const u32 = m.u32;
    const r = (m.base + resultAt) >>> 2;
    if (status === 2) return { status: 'out-of-range', index: u32[r] };
    if (status !== 0) throw new CoreError('encode', 'the encoder failed (' + status + ')');
    return { status: 'ok', bytes: m.u8.slice(m.base + outAt, m.base + outAt + u32[r + 1]) };
  }

  // The codes of a frame as a decoder of `width` reads them: skips `skip`
  // codes, then describes up to `max` of them. Each is { kind, cls, length,
  // bit, bits (a string of 0 and 1), step, raw }. The list ends with the
  // invalid code, or with the bits left over at the end (kind 'truncated').
  readCodes(bytes, width, skip = 0, max = 1000) {
    const resultAt = align8(bytes.length);
    const recordsAt = resultAt + 8;
    const m = this.scratch(recordsAt + max * 64);
    m.u8.set(bytes, m.base);
    const n = this.x.web_read_codes(m.base, bytes.length, 0, width, skip, max, m.base + recordsAt, m.base + resultAt);
    const i64 = new BigInt64Array(m.u8.buffer, m.base + recordsAt, n * 8);
    const codes = [];
    for (let i = 0; i < n; i++) {
      const f = i64.subarray(i * 8, i * 8 + 8);
      const length = Number(f[2]);
      const kind = CODE_KINDS[Number(f[0])];
      if (kind === 'truncated' && length === 0) continue;
      const bits = length === 0 ? '' : BigInt.asUintN(64, f[4]).toString(2).padStart(length, '0');
      codes.push({ kind, cls: Number(f[1]), length, bit: Number(f[3]), bits, step: Number(f[5]),
        raw: Number(BigInt.asUintN(64, f[6])) });
    }
    return codes;
  }
}

export class CoreError extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}

function concat(Type, parts, total) {
  const all = new Type(total);
  let at = 0;
  for (const p of parts) {
    all.set(p, at);
    at += p.length;
  }
  return all;
}

// Instantiates the module from its bytes (an ArrayBuffer or typed array).
export async function loadCore(bytes) {
  const { instance } = await WebAssembly.instantiate(bytes, {});
  return new Core(instance);
}

export function sampleType(width) {
  return SAMPLE_TYPES[width];
}
