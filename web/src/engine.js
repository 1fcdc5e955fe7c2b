// Reads the page's inputs with the core and gathers what it reports into one
// result in columns: per-frame arrays plus all samples and all frame bytes end
// to end. Three inputs:
//
//   decodeText  hexadecimal text, one frame a line;
//   decodeFile  a binary file: a container of frames, or one plain frame;
//   readSeries  lines of integers to encode, one series a line.
//
// Inputs come as a source, { total, pieces }: pieces an iterable (or async
// iterable) of Uint8Array, so a file is read a slice at a time. Which line is
// a frame, how a frame ends, where a file's frames start: all of it is the
// core's answer. This file only finds the line ends and keeps the results.

import { PIECE_BYTES, sampleType } from './core.js';

export const STATUS = { ok: 0, truncated: 1, invalid: 2, error: 3 };
export const STATUS_NAMES = ['ok', 'truncated', 'invalid', 'error'];

const COLUMNS = ['frame', 'line', 'status', 'sampleStart', 'sampleCount', 'bit', 'bitsLeft', 'byteStart', 'byteLength'];
// Bytes read from a Blob at a time.
const READ_BYTES = 1 << 22;
const NEWLINE = 10;
const MAGIC = [0x89, 0x4d, 0x56, 0x46];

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

// ---------------------------------------------------------------- sources

// A string, as UTF-8 bytes.
export function textSource(text) {
  const bytes = new TextEncoder().encode(text);
  return bytesSource(bytes, READ_BYTES);
}

// Bytes in pieces of `piece` bytes.
export function bytesSource(bytes, piece = READ_BYTES) {
  const pieces = [];
  for (let at = 0; at < bytes.length; at += piece) pieces.push(bytes.subarray(at, at + piece));
  return { total: bytes.length, pieces };
}

// A Blob (a file, or a long paste), read a slice at a time.
export function blobSource(blob) {
  return {
    total: blob.size,
    pieces: (async function* read() {
      for (let at = 0; at < blob.size; at += READ_BYTES) {
        yield new Uint8Array(await blob.slice(at, at + READ_BYTES).arrayBuffer());
      }
    })(),
  };
}

// True when the bytes start like a container (its magic).
export function looksLikeContainer(head) {
  return MAGIC.every((b, i) => head[i] === b);
}

// Whether a file's first bytes look like text (else they are taken for
// binary): no NUL nor other control character but the blanks and line ends.
export function looksLikeText(head) {
  if (head.length > 0 && head[0] === MAGIC[0]) return false;
  for (const b of head) {
    if (b < 32 && b !== 9 && b !== 10 && b !== 11 && b !== 12 && b !== 13) return false;
    if (b === 127) return false;
  }
  return true;
}

// ---------------------------------------------------------------- results

// The rows of a result being built. Each row is a frame (or, for a file that
// cannot be read on, the place where it stopped).
class Rows {
  constructor(width) {
    this.cols = {
      frame: new Column(Float64Array),
      line: new Column(Float64Array),
      status: new Column(Uint8Array),
      sampleStart: new Column(Float64Array),
      sampleCount: new Column(Float64Array),
      bit: new Column(Float64Array),
      bitsLeft: new Column(Float64Array),
      byteStart: new Column(Float64Array),
      byteLength: new Column(Float64Array),
    };
    this.errors = {}; // row -> { error, column, char } or { error, message }
    this.excerpts = {}; // row -> the text around a line's error (see excerptAt)
    this.bytes = new Column(Uint8Array, 1024);
    this.setWidth(width);
  }

  setWidth(width) {
    this.width = width;
    this.samples = new Column(sampleType(width), 1024);
  }

  get count() {
    return this.cols.frame.length;
  }

  // A frame's row. Its samples from `sampleMark` on and its bytes from
  // `byteMark` on are already appended.
  add(frame, line, status, sampleMark, byteMark, bit = -1, bitsLeft = -1) {
    const c = this.cols;
    c.frame.push(frame);
    c.line.push(line);
    c.status.push(status);
    c.sampleStart.push(sampleMark);
    c.sampleCount.push(this.samples.length - sampleMark);
    c.bit.push(bit);
    c.bitsLeft.push(bitsLeft);
    c.byteStart.push(byteMark);
    c.byteLength.push(this.bytes.length - byteMark);
  }

  // A row for a frame that was not decoded: an error of its text or of the
  // file. Whatever it had appended is dropped.
  addError(frame, line, error, sampleMark, byteMark) {
    this.samples.length = sampleMark;
    this.bytes.length = byteMark;
    this.errors[this.count] = error;
    this.add(frame, line, STATUS.error, sampleMark, byteMark);
  }

  addDecoded(frame, line, r, sampleMark, byteMark) {
    this.add(frame, line, STATUS[r.outcome], sampleMark, byteMark, r.bit, r.bitsLeft);
  }

  done(extra) {
    const result = { width: this.width, frameCount: this.count, errors: this.errors, excerpts: this.excerpts,
      samples: this.samples.done(), bytes: this.bytes.done(), ...extra };
    for (const [name, col] of Object.entries(this.cols)) result[name] = col.done();
    return result;
  }
}

// Calls onProgress(done, total) at most every `progressMs` milliseconds.
function progress(onProgress, total, progressMs) {
  let last = Date.now();
  return (done, force = false) => {
    if (!onProgress) return;
    const now = Date.now();
    if (!force && now - last < progressMs) return;
    last = now;
    onProgress(Math.min(done, total), total);
  };
}

// ---------------------------------------------------------------- hexadecimal text

// The length of the UTF-8 sequence that starts with byte b.
function sequenceLength(b) {
  return b < 0x80 ? 1 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
}

// The character at byte `at` of a line's bytes (a whole UTF-8 sequence).
function characterAt(bytes, at) {
  return new TextDecoder().decode(bytes.subarray(at, at + sequenceLength(bytes[at])));
}

// Bytes of a line kept from its start, and around the place where it went
// wrong, for showing the text around an error.
const EXCERPT_KEEP = 1 << 16;
// Bytes shown on either side of the character in error.
const EXCERPT_SIDE = 32;
// Bytes kept before and after the piece in which a line went wrong.
const AROUND = 2 * EXCERPT_SIDE;

function joined(views) {
  if (views.length === 1) return views[0];
  const bytes = new Uint8Array(views.reduce((n, v) => n + v.length, 0));
  let at = 0;
  for (const v of views) {
    bytes.set(v, at);
    at += v.length;
  }
  return bytes;
}

// The text around byte `at` of `bytes` (which start at byte `offset` of a
// line of `lineLength` bytes): { before, char, after, cutBefore, cutAfter },
// cut on whole characters; cutBefore and cutAfter tell that the line goes on.
export function excerptAt(bytes, at, offset = 0, lineLength = offset + bytes.length) {
  const isContinuation = (i) => (bytes[i] & 0xc0) === 0x80;
  let start = Math.max(0, at - EXCERPT_SIDE);
  while (start < at && isContinuation(start)) start++;
  const charEnd = Math.min(bytes.length, at + sequenceLength(bytes[at]));
  let end = Math.min(bytes.length, charEnd + EXCERPT_SIDE);
  while (end > charEnd && end < bytes.length && isContinuation(end)) end--;
  const text = new TextDecoder();
  return {
    before: text.decode(bytes.subarray(start, at)),
    char: text.decode(bytes.subarray(at, charEnd)),
    after: text.decode(bytes.subarray(charEnd, end)),
    cutBefore: offset + start > 0,
    cutAfter: offset + end < lineLength,
  };
}

// What a line's error needs of its text, kept as the line is fed without
// keeping the whole line: its first bytes, its last bytes, and the bytes
// around the piece in which it went wrong (with some before and after it).
class LineText {
  constructor() {
    this.reset();
  }

  reset() {
    this.fed = 0;
    this.head = []; // views of the first EXCERPT_KEEP bytes
    this.kept = 0;
    this.last = new Uint8Array(0); // the last AROUND bytes fed
    this.failure = null; // { offset, views, after }: the bytes around where the line went wrong
  }

  // A piece of the line, fed to the parser; `failing` tells whether the
  // parser found the line wrong once it had this piece.
  feed(piece, failing) {
    if (this.kept < EXCERPT_KEEP) {
      const view = piece.subarray(0, EXCERPT_KEEP - this.kept);
      this.head.push(view);
      this.kept += view.length;
    }
    const f = this.failure;
    if (f && f.after < AROUND) {
      const view = piece.slice(0, AROUND - f.after);
      f.views.push(view);
      f.after += view.length;
    } else if (!f && failing) {
      this.failure = { offset: this.fed - this.last.length, views: [this.last, piece.slice()], after: 0 };
    }
    this.last = piece.length >= AROUND ? piece.slice(piece.length - AROUND)
      : joined([this.last, piece]).slice(-AROUND);
    this.fed += piece.length;
  }

  // The bytes that hold byte `at` of the line and where they start in it,
  // or null.
  around(at) {
    if (at < this.kept) return { bytes: joined(this.head), offset: 0 };
    const f = this.failure;
    if (f) {
      const bytes = joined(f.views);
      if (at >= f.offset && at < f.offset + bytes.length) return { bytes, offset: f.offset };
    }
    const lastAt = this.fed - this.last.length;
    if (at >= lastAt && at < this.fed) return { bytes: this.last, offset: lastAt };
    return null;
  }

  // The character at byte `at` of the line, or null when it is not kept.
  characterAt(at) {
    const a = this.around(at);
    return a ? characterAt(a.bytes, at - a.offset) : null;
  }

  // The text around byte `at` of the line (see excerptAt), or null.
  excerpt(at) {
    const a = this.around(at);
    return a ? excerptAt(a.bytes, at - a.offset, a.offset, this.fed) : null;
  }
}

// Decodes every frame of a hexadecimal text at `width`. A line that the core
// calls blank or a comment is no frame; every other line is frame N, the
// N-th such line, even when its text is wrong (an error row with its
// column). A UTF-8 byte order mark at the very start is skipped.
export async function decodeText(core, source, width, onProgress = null, progressMs = 50) {
  const rows = new Rows(width);
  const tick = progress(onProgress, source.total, progressMs);
  core.hexBegin();
  let line = 1;
  let frames = 0;
  const text = new LineText();
  let byteMark = 0;
  let done = 0;
  let first = true;
  const keepBytes = (view) => rows.bytes.append(view);
  const feed = (piece) => {
    if (piece.length === 0) return;
    core.hexFeed(piece, keepBytes);
    text.feed(piece, core.hexFailing());
  };
  const endLine = () => {
    const r = core.hexEnd();
    if (r.kind !== 'skip') {
      frames++;
      const sampleMark = rows.samples.length;
      if (r.kind === 'error') {
        const error = { error: r.error, column: r.column };
        if (r.error === 'bad-char') error.char = text.characterAt(r.column - 1) ?? String.fromCharCode(r.byte);
        const around = text.excerpt(r.column - 1);
        if (around) rows.excerpts[rows.count] = around;
        rows.addError(frames, line, error, sampleMark, byteMark);
      } else {
        try {
          const decoded = core.decodeFrame(rows.bytes.data.subarray(byteMark, rows.bytes.length), rows.width,
            (view) => rows.samples.append(view));
          rows.addDecoded(frames, line, decoded, sampleMark, byteMark);
        } catch (e) {
          rows.addError(frames, line, { error: 'core', message: String(e.message || e) }, sampleMark, byteMark);
        }
      }
    }
    byteMark = rows.bytes.length;
    line++;
    text.reset();
  };
  for await (let piece of source.pieces) {
    done += piece.length;
    if (first && piece.length > 0) {
      first = false;
      if (piece[0] === 0xef && piece[1] === 0xbb && piece[2] === 0xbf) piece = piece.subarray(3);
    }
    let start = 0;
    for (;;) {
      const end = piece.indexOf(NEWLINE, start);
      if (end < 0) {
        feed(piece.subarray(start));
        break;
      }
      feed(piece.subarray(start, end));
      endLine();
      start = end + 1;
      tick(done - (piece.length - start));
    }
    tick(done);
  }
  // A last line without a line end.
  if (text.fed > 0) endLine();
  tick(source.total, true);
  return rows.done({ source: 'text', askedWidth: width });
}

// ---------------------------------------------------------------- binary files

// Decodes a binary file: a container's frames, numbered from 1, at the
// width its header gives (result.width; askedWidth is the one asked for), or
// the whole file as one plain frame at `width` when it does not start with
// the container's magic (result.source: 'container', 'plain', or
// 'unreadable' for a container whose header is refused). A container that cannot be read on gets an error
// row where it stopped (frame 0: its header); a frame cut short by the
// file's end is truncated (result.cut tells its announced length).
export async function decodeFile(core, source, width, onProgress = null, progressMs = 50) {
  const rows = new Rows(width);
  const tick = progress(onProgress, source.total, progressMs);
  let kind = null; // 'container' | 'plain', once known
  let stream = null;
  let frame = 0;
  let frameLength = 0;
  let sampleMark = 0;
  let byteMark = 0;
  let failed = false;
  let cut = null;
  let carry = new Uint8Array(0); // bytes the splitter has not used yet
  let done = 0;
  const keepSamples = (view) => rows.samples.append(view);

  const startFrame = (number) => {
    frame = number;
    sampleMark = rows.samples.length;
    byteMark = rows.bytes.length;
    stream = core.stream(rows.width);
  };
  const endFrame = (cutShort) => {
    const r = stream.finish(keepSamples);
    stream = null;
    if (cutShort) {
      // The file ends inside the frame: its bytes are not all there. It is
      // truncated, unless an invalid code came before the cut.
      if (r.outcome !== 'invalid') r.outcome = 'truncated';
      cut = { row: rows.count, length: frameLength, have: rows.bytes.length - byteMark };
    }
    rows.addDecoded(frame, 0, r, sampleMark, byteMark);
  };
  const plainBytes = (bytes) => {
    rows.bytes.append(bytes);
    for (let at = 0; at < bytes.length; at += READ_BYTES) stream.push(bytes.subarray(at, at + READ_BYTES), keepSamples);
  };
  const fail = (number, error) => {
    failed = true;
    rows.addError(number, 0, { error }, rows.samples.length, rows.bytes.length);
  };

  core.containerBegin();
  for await (const piece of source.pieces) {
    done += piece.length;
    if (kind === 'plain') {
      plainBytes(piece);
      tick(done);
      continue;
    }
    let data = piece;
    if (carry.length > 0) {
      data = new Uint8Array(carry.length + piece.length);
      data.set(carry);
      data.set(piece, carry.length);
    }
    // The splitter reads a window of the data copied into the module
    // (data[from, to) at address `at`); frame bytes are decoded where they
    // lie in it.
    let pos = 0;
    let from = -1;
    let to = 0;
    let at = 0;
    for (;;) {
      if (from < 0) {
        from = pos;
        to = Math.min(data.length, pos + PIECE_BYTES);
        at = core.input(data.subarray(from, to));
      }
      const here = at + (pos - from);
      const s = core.containerNextAt(here, to - pos);
      if (s.event === 'need-data') {
        if (to < data.length) {
          from = -1; // more data past the window: the next window starts here
          continue;
        }
        carry = data.slice(pos);
        break;
      }
      if (s.event === 'plain') {
        // Not a container: every byte from the file's first is one frame
        // (nothing was used before this answer).
        kind = 'plain';
        startFrame(1);
        plainBytes(data);
        carry = new Uint8Array(0);
        break;
      }
      if (s.event === 'error') {
        fail(s.frame, s.badLength ? 'bad-length' : s.check);
        break;
      }
      if (s.event === 'header') {
        kind = 'container';
        if (s.width !== rows.width) rows.setWidth(s.width);
      } else if (s.event === 'frame-start') {
        startFrame(s.frame);
        frameLength = s.length;
      } else if (s.event === 'frame-bytes') {
        rows.bytes.append(data.subarray(pos, pos + s.used));
        stream.pushAt(here, s.used, keepSamples);
      } else if (s.event === 'frame-end') {
        endFrame(false);
      } else {
        throw new Error('the container splitter answered ' + s.event);
      }
      pos += s.used;
    }
    tick(done);
    if (failed) break;
  }

  if (kind === 'plain') {
    endFrame(false);
  } else if (!failed) {
    const { end, frames } = core.containerFinish(carry.length);
    if (end === 'plain') {
      // Too short to be a container: the few bytes are one plain frame.
      kind = 'plain';
      startFrame(1);
      plainBytes(carry);
      endFrame(false);
    } else if (end === 'cut-header') {
      fail(0, 'cut-header');
    } else if (end === 'cut-length') {
      fail(frames + 1, 'cut-length');
    } else if (end === 'cut-frame') {
      endFrame(true);
    }
  }
  tick(source.total, true);
  // 'unreadable': the file starts with the magic, but its header is refused.
  return rows.done({ source: kind || 'unreadable', askedWidth: width, cut });
}

// ---------------------------------------------------------------- results

// The buffers of a result, for handing it to another thread without a copy.
export function transferables(result) {
  return [...COLUMNS, 'samples', 'bytes'].map((k) => result[k].buffer);
}

// One row of a result as plain values.
export function frameAt(result, i) {
  const start = result.sampleStart[i];
  return {
    index: i,
    frame: result.frame[i],
    line: result.line[i],
    status: STATUS_NAMES[result.status[i]],
    samples: result.samples.subarray(start, start + result.sampleCount[i]),
    bit: result.bit[i],
    bitsLeft: result.bitsLeft[i],
    bytes: result.bytes.subarray(result.byteStart[i], result.byteStart[i] + result.byteLength[i]),
    error: result.errors[i] || null,
    excerpt: (result.excerpts && result.excerpts[i]) || null,
    cut: result.cut && result.cut.row === i ? result.cut : null,
  };
}

// ---------------------------------------------------------------- encoding

// Reads lines of integers, one series a line: [{ frame, line, values }] for
// the series and [{ frame, line, error, column, token }] for the lines that
// are not integers. Blank and comment lines are no series; every other line
// is series N, the N-th such line.
export function readSeries(core, text) {
  const bytes = new TextEncoder().encode(text);
  const series = [];
  const errors = [];
  let frame = 0;
  let line = 1;
  for (let start = 0; start < bytes.length; line++) {
    let end = bytes.indexOf(NEWLINE, start);
    if (end < 0) end = bytes.length;
    const r = core.parseSeries(bytes.subarray(start, end));
    start = end + 1;
    if (r.kind === 'skip') continue;
    frame++;
    if (r.kind === 'data') series.push({ frame, line, values: r.values });
    else errors.push({ frame, line, error: r.error, column: r.column, token: r.token });
  }
  return { series, errors };
}

// Encodes each series of `text` at `width` into one frame. Returns
// { frames: [{ frame, line, values, bytes }] }, or { error } for the first
// line that is not a series of integers or holds a value the width cannot
// hold ({ error: 'out-of-range', frame, line, index, value }), or
// { error: 'no-values' }.
export function encodeText(core, text, width) {
  const { series, errors } = readSeries(core, text);
  if (errors.length > 0) return { error: errors[0].error, ...errors[0], count: errors.length };
  if (series.length === 0) return { error: 'no-values' };
  const frames = [];
  for (const s of series) {
    const r = core.encode(s.values, width);
    if (r.status !== 'ok') return { error: 'out-of-range', frame: s.frame, line: s.line, index: r.index, value: s.values[r.index] };
    frames.push({ ...s, bytes: r.bytes });
  }
  return { frames };
}

// A container of the frames (Uint8Arrays) at `width`, as the parts of a Blob.
export function containerParts(core, frames, width) {
  const parts = [core.containerHeader(width)];
  for (const f of frames) parts.push(core.frameLength(f.length), f);
  return parts;
}

// Bytes as hexadecimal text: upper-case pairs, no separator.
export function toHex(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i++) s += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16).toUpperCase();
  return s;
}
