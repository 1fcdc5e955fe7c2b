// The codec core in WebAssembly, wrapped for JavaScript: bytes and numbers go
// in and out of the module's memory; the module does all the parsing,
// decoding, encoding, container splitting and code reading.
//
// The module's scratch area is laid out once:
//   IN      [0, PIECE_BYTES)          the input of one call: a piece of a line,
//                                     of a frame, of a file
//   REPORT  [PIECE_BYTES, +64)        the 64-bit fields a call reports in
//   WORK    [PIECE_BYTES + 64, ...)   what a call writes: samples, frame bytes
// One-shot calls (encode, read codes, parse a series) lay out their own
// inputs and outputs; they are never made while a stream or a file is being
// read, which keeps its state in the module between calls.

const SAMPLE_TYPES = { 8: Uint8Array, 16: Int16Array, 32: Int32Array };
export const WIDTHS = [8, 16, 32];

// The most input bytes one call of the module takes.
export const PIECE_BYTES = 1 << 18;
// The most samples a piece of PIECE_BYTES can give (2 bits a code at least):
// one call of the stream decoder always has room for a whole piece.
const CHUNK_SAMPLES = PIECE_BYTES * 4;
const REPORT_AT = PIECE_BYTES;
const WORK_AT = PIECE_BYTES + 64;
const WORK_BYTES = CHUNK_SAMPLES * 4;

// The kinds of code the reader reports, in the module's numbering.
export const CODE_KINDS = ['class', 'escape', 'invalid', 'truncated'];
const LINE_KINDS = ['data', 'skip', 'error'];
const HEX_ERRORS = [null, 'bad-char', 'split-pair', 'odd-digits'];
const SERIES_ERRORS = [null, 'not-integer', 'out-of-range-64', 'empty-value', 'missing-last'];
const STEPS = ['full', 'need-data', 'invalid'];
export const CONTAINER_EVENTS = ['need-data', 'plain', 'header', 'frame-start', 'frame-bytes', 'frame-end', 'error'];
export const CONTAINER_ENDS = ['whole', 'plain', 'cut-header', 'cut-length', 'cut-frame', 'failed'];
const HEADER_CHECKS = [null, null, 'cut-header', 'bad-version', 'bad-width', 'bad-reserved'];

function align8(n) {
  return (n + 7) & ~7;
}

// The most samples `size` bytes can hold at any width.
function bound(size) {
  return size * 4;
}

export class Core {
  constructor(instance) {
    this.x = instance.exports;
    this.base = this.scratch(WORK_AT + WORK_BYTES).base;
    this.outcomes = [0, 1, 2].map((o) => this.cString(this.x.web_outcome_name(o)));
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
      this.cached = { buffer, u8: new Uint8Array(buffer), u64: new BigUint64Array(buffer) };
    }
    return this.cached;
  }

  cString(at) {
    const { u8 } = this.views();
    let end = at;
    while (u8[end] !== 0) end++;
    return new TextDecoder().decode(u8.subarray(at, end));
  }

  // Field i of the report area, as a Number.
  report(i) {
    return Number(this.views().u64[((this.base + REPORT_AT) >>> 3) + i]);
  }

  // Copies bytes (at most PIECE_BYTES) into IN; returns their address.
  input(bytes) {
    this.views().u8.set(bytes, this.base);
    return this.base;
  }

  // A frame's outcome as the module reports it (after a web_frame_decode or
  // web_stream_finish call).
  outcome(code) {
    if (code < 0 || code > 2) throw new CoreError('state', 'the decoder refused the call (' + code + ')');
    if (this.report(3) !== 0) throw new CoreError('state', 'the samples area filled before the frame ended');
    return { outcome: this.outcomes[code], samples: this.report(0), bit: this.report(1), bitsLeft: this.report(2) };
  }

  // Hands the `count` samples in WORK to sink(view) (a view valid only
  // during the call) or keeps a copy in `parts`.
  deliver(Type, count, sink, parts) {
    if (count === 0) return;
    const view = new Type(this.views().u8.buffer, this.base + WORK_AT, count);
    if (sink) sink(view);
    else parts.push(view.slice());
  }

  // Decodes one whole frame (a Uint8Array) at `width` (8, 16 or 32).
  // Returns { outcome: 'ok' | 'truncated' | 'invalid', samples, bit,
  // bitsLeft }: the samples kept (a Uint8Array, Int16Array or Int32Array),
  // the bit after the last code (or the invalid code's first bit) and the
  // bits left after it. With `sink`, the samples are handed to sink(view)
  // instead, in one or more views of the module's memory that are valid only
  // during the call, and samples is null. A frame longer than one piece goes
  // through the stream decoder, a piece at a time.
  decodeFrame(bytes, width, sink = null) {
    const Type = sampleType(width);
    if (bytes.length > PIECE_BYTES) {
      const stream = this.stream(width);
      const parts = [];
      const keep = sink || ((view) => parts.push(view.slice()));
      stream.push(bytes, keep);
      const r = stream.finish(keep);
      r.samples = sink ? null : concat(Type, parts);
      return r;
    }
    const at = this.input(bytes);
    const code = this.x.web_frame_decode(at, bytes.length, width, this.base + WORK_AT, bound(bytes.length),
      this.base + REPORT_AT);
    const r = this.outcome(code);
    const parts = [];
    this.deliver(Type, r.samples, sink, parts);
    r.samples = sink ? null : parts[0] || new Type(0);
    return r;
  }

  // A frame whose bytes come in pieces, at `width`: push(bytes, sink) with
  // each piece (or pushAt for bytes already in the module's memory), then
  // finish(sink) once they have all come. Samples go to sink(view) as they
  // are decoded. One stream at a time per module instance.
  stream(width) {
    const Type = sampleType(width);
    if (this.x.web_stream_begin(width) !== 0) throw new CoreError('width', 'width ' + width + ' refused');
    const core = this;
    const samplesAt = this.base + WORK_AT;
    const reportAt = this.base + REPORT_AT;
    const run = (at, size, sink) => {
      for (let used = 0; ;) {
        const step = STEPS[core.x.web_stream_decode(samplesAt, CHUNK_SAMPLES, at + used, size - used, reportAt)];
        if (step === undefined) throw new CoreError('state', 'no stream begun');
        core.deliver(Type, core.report(0), sink, null);
        used += core.report(1);
        if (step !== 'full') return;
      }
    };
    return {
      pushAt(at, size, sink) {
        run(at, size, sink);
      },
      push(bytes, sink) {
        for (let from = 0; from < bytes.length; from += PIECE_BYTES) {
          const piece = bytes.subarray(from, from + PIECE_BYTES);
          run(core.input(piece), piece.length, sink);
        }
      },
      finish(sink) {
        // Codes may still be held in the bytes the last calls kept.
        run(core.base, 0, sink);
        return core.outcome(core.x.web_stream_finish(reportAt));
      },
    };
  }

  // ---- one line of hexadecimal text, fed in pieces

  hexBegin() {
    this.x.web_hex_begin();
  }

  // Feeds bytes of the line (UTF-8, no line end); the frame bytes they
  // complete go to sink(view), a view valid only during the call.
  hexFeed(text, sink) {
    for (let from = 0; from < text.length; from += PIECE_BYTES) {
      const piece = text.subarray(from, from + PIECE_BYTES);
      const n = this.x.web_hex_feed(this.input(piece), piece.length, this.base + WORK_AT);
      if (n > 0) sink(this.views().u8.subarray(this.base + WORK_AT, this.base + WORK_AT + n));
    }
  }

  // True once the line being fed is known to be wrong.
  hexFailing() {
    return this.x.web_hex_failing() !== 0;
  }

  // The line has ended: { kind: 'data' | 'skip' | 'error', error, column,
  // byte, bytes } (error one of 'bad-char', 'split-pair', 'odd-digits';
  // column counted from 1; byte the offending character's byte).
  hexEnd() {
    const kind = LINE_KINDS[this.x.web_hex_end(this.base + REPORT_AT)];
    return { kind, error: HEX_ERRORS[this.report(0)], column: this.report(1), byte: this.report(2), bytes: this.report(3) };
  }

  // ---- one line of integers

  // Parses one line (UTF-8 bytes, no line end): { kind: 'data', values
  // (a BigInt64Array) } or { kind: 'skip' } or { kind: 'error', error,
  // column, token } (error one of 'not-integer', 'out-of-range-64',
  // 'empty-value', 'missing-last'; token the text it names).
  parseSeries(text) {
    const reportAt = align8(text.length);
    const valuesAt = reportAt + 64;
    const m = this.scratch(valuesAt + Math.ceil((text.length + 1) / 2) * 8);
    m.u8.set(text, m.base);
    const kind = LINE_KINDS[this.x.web_series_parse(m.base, text.length, m.base + valuesAt, m.base + reportAt)];
    const u64 = this.views().u64;
    const field = (i) => Number(u64[((m.base + reportAt) >>> 3) + i]);
    if (kind === 'skip') return { kind };
    if (kind === 'data') {
      return { kind, values: new BigInt64Array(this.views().u8.buffer, m.base + valuesAt, field(0)).slice() };
    }
    return { kind, error: SERIES_ERRORS[field(1)], column: field(2),
      token: new TextDecoder().decode(text.subarray(field(3), field(4))) };
  }

  // ---- a binary file split into frames

  containerBegin() {
    this.x.web_container_begin();
  }

  // Splits the file's bytes not yet used, `size` bytes at module address
  // `at`: { event, used, frame, length, width, check, badLength } (event one
  // of CONTAINER_EVENTS; check why a header is refused: 'cut-header',
  // 'bad-version', 'bad-width', 'bad-reserved'; badLength: a frame's length
  // is refused). 'frame-bytes': the frame's bytes are at [at, at + used).
  containerNextAt(at, size) {
    const event = CONTAINER_EVENTS[this.x.web_container_next(at, size, this.base + REPORT_AT)];
    return { event, used: this.report(0), frame: this.report(1), length: this.report(2), width: this.report(3),
      check: HEADER_CHECKS[this.report(4)], badLength: this.report(5) === 1 };
  }

  // How the file ended, `unused` bytes being left: { end, frames } (end one
  // of CONTAINER_ENDS; frames the number of frames begun).
  containerFinish(unused) {
    const end = CONTAINER_ENDS[this.x.web_container_finish(unused, this.base + REPORT_AT)];
    return { end, frames: this.report(0) };
  }

  // The header of a container of `width`-bit frames, and the length prefix
  // of a frame of `length` bytes.
  containerHeader(width) {
    const at = this.base + WORK_AT;
    const n = this.x.web_container_header(at, width);
    if (n === 0) throw new CoreError('width', 'width ' + width + ' is not 8, 16 or 32');
    return this.views().u8.slice(at, at + n);
  }

  frameLength(length) {
    const at = this.base + WORK_AT;
    const n = this.x.web_frame_length(BigInt(length), at);
    return this.views().u8.slice(at, at + n);
  }

  // ---- encoding and code reading

  // Encodes `values` (an array of BigInt or integer Numbers, or a
  // BigInt64Array) as one frame at `width`. Returns { status: 'ok', bytes }
  // or { status: 'out-of-range', index } for the first value the width
  // cannot hold.
  encode(values, width) {
    sampleType(width);
    const count = values.length;
    if (!(values instanceof BigInt64Array)) {
      for (let i = 0; i < count; i++) {
        const v = BigInt(values[i]);
        if (v < -(1n << 63n) || v >= 1n << 63n) return { status: 'out-of-range', index: i };
      }
    }
    const capacity = this.x.web_max_encoded_size(count, width);
    const valuesAt = 0;
    const resultAt = count * 8;
    const outAt = resultAt + 16;
    const m = this.scratch(outAt + capacity);
    const v64 = new BigInt64Array(m.u8.buffer, m.base + valuesAt, count);
    if (values instanceof BigInt64Array) v64.set(values);
    else for (let i = 0; i < count; i++) v64[i] = BigInt(values[i]);
    const status = this.x.web_encode(m.base + valuesAt, count, width, m.base + outAt, capacity, m.base + resultAt);
    const u32 = new Uint32Array(m.u8.buffer);
    const r = (m.base + resultAt) >>> 2;
    if (status === 2) return { status: 'out-of-range', index: u32[r] };
    if (status !== 0) throw new CoreError('encode', 'the encoder failed (' + status + ')');
    return { status: 'ok', bytes: m.u8.slice(m.base + outAt, m.base + outAt + u32[r + 1]) };
  }

  // The codes of a frame as a decoder of `width` reads them: skips `skip`
  // codes, then describes up to `max` of them. Each is { kind, cls, length,
  // bit, bits (a string of 0 and 1), step, raw }. The list ends with the
  // invalid code, or with the bits left over at the end (kind 'truncated':
  // the padding of a whole frame, or the cut code of a truncated one).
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

function concat(Type, parts) {
  if (parts.length === 1) return parts[0];
  const all = new Type(parts.reduce((n, p) => n + p.length, 0));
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
  const Type = SAMPLE_TYPES[width];
  if (!Type) throw new CoreError('width', 'width ' + width + ' is not 8, 16 or 32');
  return Type;
}
