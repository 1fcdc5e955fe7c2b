// Text to frames: one frame a line, as hexadecimal digits. Upper or lower
// case, an optional 0x before the digits, blanks (spaces, tabs) allowed
// between pairs but not inside one. Empty lines and lines whose first
// non-blank character is # are skipped.

function isBlank(c) {
  return c === 32 || c === 9;
}

function hexValue(c) {
  if (c >= 48 && c <= 57) return c - 48;
  if (c >= 65 && c <= 70) return c - 55;
  if (c >= 97 && c <= 102) return c - 87;
  return -1;
}

// Reads one line's text (without its line end). Returns null for a line to
// skip, { bytes } for a frame, or { error, column } (column counted from 1)
// with error one of 'bad-char', 'split-pair', 'odd-digits', 'no-digits'.
export function parseLine(line) {
  let end = line.length;
  if (end > 0 && line.charCodeAt(end - 1) === 13) end--; // a CR of a CRLF line end
  let i = 0;
  while (i < end && isBlank(line.charCodeAt(i))) i++;
  if (i === end || line.charCodeAt(i) === 35) return null;
  if (end - i >= 2 && line.charCodeAt(i) === 48 && (line.charCodeAt(i + 1) | 32) === 120) {
    i += 2;
    while (i < end && isBlank(line.charCodeAt(i))) i++;
  }
  const bytes = new Uint8Array((end - i) >> 1);
  let n = 0;
  while (i < end) {
    const c = line.charCodeAt(i);
    if (isBlank(c)) {
      i++;
      continue;
    }
    const hi = hexValue(c);
    if (hi < 0) return { error: 'bad-char', column: i + 1, char: line[i] };
    if (i + 1 >= end) return { error: 'odd-digits', column: i + 1 };
    const c2 = line.charCodeAt(i + 1);
    const lo = hexValue(c2);
    if (lo < 0) {
      if (isBlank(c2)) return { error: 'split-pair', column: i + 2 };
      return { error: 'bad-char', column: i + 2, char: line[i + 1] };
    }
    bytes[n++] = (hi << 4) | lo;
    i += 2;
  }
  if (n === 0) return { error: 'no-digits', column: end + 1 };
  return { bytes: bytes.subarray(0, n) };
}

// Calls visit(lineNumber, lineText, endOffset) for each line of `text`
// (numbered from 1), endOffset being where the next line starts.
export function forEachLine(text, visit) {
  let start = 0;
  let number = 1;
  while (start <= text.length) {
    let end = text.indexOf('\n', start);
    if (end < 0) end = text.length;
    if (!(end === text.length && start === end && number > 1)) {
      if (visit(number, text.slice(start, end), end + 1) === false) return;
    }
    start = end + 1;
    number++;
  }
}

// Bytes as hexadecimal text: upper-case pairs, no separator.
export function toHex(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i++) s += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16).toUpperCase();
  return s;
}

// A list of integers typed by a person: separated by blanks, commas,
// semicolons or line ends, each an optional sign and decimal digits.
// Returns { values: BigInt[] } or { error: 'bad-number', index, token }.
export function parseValues(text) {
  const tokens = text.split(/[\s,;]+/).filter((t) => t.length > 0);
  const values = [];
  for (let i = 0; i < tokens.length; i++) {
    if (!/^[+-]?\d+$/.test(tokens[i])) return { error: 'bad-number', index: i, token: tokens[i] };
    values.push(BigInt(tokens[i]));
  }
  if (values.length === 0) return { error: 'no-values' };
  return { values };
}
