// Counting and finding frames in a decoded result by their outcome: the
// summary's counts, the frame list's filter, and the way to the next frame
// that did not decode whole.
import { STATUS } from './engine.js';

// The frame list's filters: every frame, the bad ones (truncated, invalid or
// an error), or one outcome.
export const FILTERS = ['all', 'bad', 'ok', 'truncated', 'invalid', 'error'];

const BAD = [STATUS.truncated, STATUS.invalid, STATUS.error];
const KEPT = {
  all: null,
  bad: BAD,
  ok: [STATUS.ok],
  truncated: [STATUS.truncated],
  invalid: [STATUS.invalid],
  error: [STATUS.error],
};

// A test on a status code for a filter.
function keeps(filter) {
  if (!(filter in KEPT)) throw new Error('no such filter: ' + filter);
  const kept = KEPT[filter];
  if (!kept) return () => true;
  const set = new Uint8Array(4);
  for (const s of kept) set[s] = 1;
  return (status) => set[status] === 1;
}

export function isBad(status) {
  return status !== STATUS.ok;
}

// The counts of each outcome, of the frames and of the samples.
export function summarise(r) {
  const counts = [0, 0, 0, 0];
  for (let i = 0; i < r.frameCount; i++) counts[r.status[i]]++;
  return { frames: r.frameCount, ok: counts[STATUS.ok], truncated: counts[STATUS.truncated],
    invalid: counts[STATUS.invalid], error: counts[STATUS.error], bad: r.frameCount - counts[STATUS.ok],
    samples: r.samples.length };
}

// The rows (indices) a filter keeps, in order.
export function rowsOf(r, filter) {
  const keep = keeps(filter);
  if (filter === 'all') {
    const rows = new Uint32Array(r.frameCount);
    for (let i = 0; i < rows.length; i++) rows[i] = i;
    return rows;
  }
  let n = 0;
  for (let i = 0; i < r.frameCount; i++) if (keep(r.status[i])) n++;
  const rows = new Uint32Array(n);
  for (let i = 0, k = 0; i < r.frameCount; i++) if (keep(r.status[i])) rows[k++] = i;
  return rows;
}

// The position of row `i` in `rows` (sorted), or -1.
export function positionOf(rows, i) {
  let lo = 0;
  let hi = rows.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (rows[mid] < i) lo = mid + 1;
    else hi = mid;
  }
  return lo < rows.length && rows[lo] === i ? lo : -1;
}

// The next row after `from` (or the previous one before it, with step -1)
// that the filter keeps, going round the end; -1 when there is none. From
// -1, the search starts at the first row (step 1) or the last (step -1).
export function nextRow(r, from, filter, step = 1) {
  const keep = keeps(filter);
  const n = r.frameCount;
  if (n === 0) return -1;
  let i = from < 0 ? (step > 0 ? -1 : n) : from;
  for (let k = 0; k < n; k++) {
    i = (((i + step) % n) + n) % n;
    if (keep(r.status[i])) return i;
  }
  return -1;
}
