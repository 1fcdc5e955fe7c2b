// Decodes a text of frames (one a line) with the core, into one result in
// columns: per-frame arrays plus all samples and all frame bytes end to end.
// A bad line becomes an error frame with its line number; the lines after it
// are decoded as usual.

import { forEachLine, parseLine } from './hex.js';
import { sampleType } from './core.js';

export const STATUS = { ok: 0, invalid: 1, error: 2 };
export const STATUS_NAMES = ['ok', 'invalid', 'error'];

// A typed array that grows by doubling.
class Column {
  constructor(Type, capacity = 64) {
    this.Type = Type;
    this.data = new Type(capacity);
    this.length = 0;
  }
  reserve(extra) {
    if (this.length + extra <= this.data.length) return;
    let size = this.data.length * 2;
    while (size < this.length + extra) size *= 2;
    const next = new this.Type(size);
    next.set(this.data.subarray(0, this.length));
    this.data = next;
  }
  push(v) {
    this.reserve(1);
    this.data[this.length++] = v;
  }
  append(values) {
    this.reserve(values.length);
    this.data.set(values, this.length);
    this.length += values.length;
  }
  done() {
    return this.data.slice(0, this.length);
  }
}

// Decodes every frame of `text` at `width`. onProgress(charsDone, charsTotal)
// is called now and then (at most every `progressMs` milliseconds).
export function decodeText(core, text, width, onProgress = null, progressMs = 50) {
  const Type = sampleType(width);
  const cols = {
    line: new Column(Int32Array),
    status: new Column(Uint8Array),
    sampleStart: new Column(Float64Array),
    sampleCount: new Column(Float64Array),
    invalidBit: new Column(Float64Array),
    byteStart: new Column(Float64Array),
    byteLength: new Column(Float64Array),
  };
  const samples = new Column(Type, 1024);
  const bytes = new Column(Uint8Array, 1024);
  const errors = {}; // frame index -> { error, column, char }
  let last = Date.now();
  // One frame's row; its samples, from `firstSample` on, are already appended.
  const frame = (line, status, frameBytes, firstSample, invalidBit) => {
    cols.line.push(line);
    cols.status.push(status);
    cols.sampleStart.push(firstSample);
    cols.sampleCount.push(samples.length - firstSample);
    cols.invalidBit.push(invalidBit);
    cols.byteStart.push(bytes.length);
    cols.byteLength.push(frameBytes ? frameBytes.length : 0);
    if (frameBytes) bytes.append(frameBytes);
  };
  forEachLine(text, (number, lineText, next) => {
    const parsed = parseLine(lineText);
    if (parsed !== null) {
      if (parsed.error) {
        errors[cols.line.length] = parsed;
        frame(number, STATUS.error, null, samples.length, -1);
      } else {
        const mark = samples.length;
        try {
          const r = core.decodeFrame(parsed.bytes, width, (view) => samples.append(view));
          frame(number, r.status === 'ok' ? STATUS.ok : STATUS.invalid, parsed.bytes, mark, r.invalidBit);
        } catch (e) {
          samples.length = mark;
          errors[cols.line.length] = { error: 'core', message: String(e.message || e) };
          frame(number, STATUS.error, null, samples.length, -1);
        }
      }
    }
    if (onProgress) {
      const now = Date.now();
      if (now - last >= progressMs) {
        last = now;
        onProgress(Math.min(next, text.length), text.length);
      }
    }
  });
  if (onProgress) onProgress(text.length, text.length);
  const result = { width, frameCount: cols.line.length, errors, samples: samples.done(), bytes: bytes.done() };
  for (const [name, col] of Object.entries(cols)) result[name] = col.done();
  return result;
}

// The buffers of a result, for handing it to another thread without a copy.
export function transferables(result) {
  return ['line', 'status', 'sampleStart', 'sampleCount', 'invalidBit', 'byteStart', 'byteLength', 'samples', 'bytes']
    .map((k) => result[k].buffer);
}

// One frame of a result as plain values.
export function frameAt(result, i) {
  const start = result.sampleStart[i];
  return {
    index: i,
    line: result.line[i],
    status: STATUS_NAMES[result.status[i]],
    samples: result.samples.subarray(start, start + result.sampleCount[i]),
    invalidBit: result.invalidBit[i],
    bytes: result.bytes.subarray(result.byteStart[i], result.byteStart[i] + result.byteLength[i]),
    error: result.errors[i] || null,
  };
}
