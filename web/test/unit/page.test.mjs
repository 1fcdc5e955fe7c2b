// The page's own logic outside the browser: numbers in each language, the
// chart's axes sized on their labels, the frame list's filters and the way to
// the bad frames, and the two languages' messages kept in step.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chartOptions, chartSeries, widestLabel, yAxisSize } from '../../src/chart.js';
import { STATUS } from '../../src/engine.js';
import { formatNumber, formatSize } from '../../src/format.js';
import { MESSAGES } from '../../src/i18n.js';
import { nextRow, positionOf, rowsOf, summarise } from '../../src/results.js';

// Thousands are grouped with a no-break space in French (Intl writes the
// narrow one, U+202F), with a comma in English.
const fr = (s) => s.replace(/ /g, '\u202f');

test('numbers and sizes in the page\'s language', () => {
  for (const [n, french, english] of [
    [10000, fr('10 000'), '10,000'],
    [3161, fr('3 161'), '3,161'],
    [-15000, fr('-15 000'), '-15,000'],
    [-2147483648, fr('-2 147 483 648'), '-2,147,483,648'],
    [999, '999', '999'],
    [0, '0', '0'],
    [2n ** 64n - 1n, fr('18 446 744 073 709 551 615'), '18,446,744,073,709,551,615'],
  ]) {
    assert.equal(formatNumber(n, 'fr'), french);
    assert.equal(formatNumber(n, 'en'), english);
  }
  assert.deepEqual([formatSize(43, 'fr'), formatSize(43, 'en')], ['43 o', '43 B']);
  assert.deepEqual([formatSize(1536, 'fr'), formatSize(1536, 'en')], ['1,5 kio', '1.5 KiB']);
  assert.deepEqual([formatSize(20 * 1048576, 'fr'), formatSize(20 * 1048576, 'en')], ['20,0 Mio', '20.0 MiB']);
});

// A measure of text in a fixed-width font: 7 pixels a character.
const measure = (text) => 7 * text.length;

// uPlot's layout passes call an axis's size function again and again (with
// the labels of the last layout and a pass number); a stand-in for what it
// keeps between calls.
function sizeOf(opts, axis, passes) {
  const u = { axes: [{}, {}], scales: { x: { max: 0 } } };
  let size;
  for (const [pass, labels] of passes.entries()) {
    size = opts.axes[axis].size(u, labels, axis, pass + 1);
    u.axes[axis]._size = size;
  }
  return size;
}

test('the y axis takes the room of its widest label, in the language\'s writing', () => {
  for (const lang of ['fr', 'en']) {
    const opts = chartOptions({ width: 400, height: 300, lang, measure, titles: { x: 'x', y: 'y' },
      series: [{ label: 'index' }, { label: 'a' }], rangeNum: (a, b) => [a, b] });
    const values = opts.axes[1].values(null, [-2147483648, -15000, 0, 2147483647]);
    assert.deepEqual(values, ['-2147483648', '-15000', '0', '2147483647'].map((v) => formatNumber(Number(v), lang)));
    // The widest label, "-2 147 483 648" (14 characters), sets the size.
    assert.equal(widestLabel(values, measure), 98);
    assert.equal(sizeOf(opts, 1, [values]), yAxisSize(values, measure));
    assert.ok(yAxisSize(values, measure) >= 98 + 6 + 5);
    // Narrow labels make a narrow axis...
    assert.ok(sizeOf(opts, 1, [['0', '5', '10']]) < 40);
    // ...but a later pass of the same layout never narrows it: the labels
    // drawn always fit.
    assert.equal(sizeOf(opts, 1, [values, ['0', '5']]), yAxisSize(values, measure));
    assert.equal(sizeOf(opts, 1, [['0', '5'], values]), yAxisSize(values, measure));
    // Indices are never negative.
    assert.deepEqual(opts.axes[0].values(null, [-1, 0, 1]), [null, '0', '1']);
    // One value is drawn between two ticks, not on a scale of no height; a
    // single sample in the middle, its index the only whole number.
    assert.deepEqual(opts.scales.y.range(null, -15000, -15000), [-15001, -14999]);
    assert.deepEqual(opts.scales.x.range({ data: [[0]] }, 0, 100), [-0.5, 0.5]);
    assert.deepEqual(opts.scales.x.range({ data: [[0, 1, 2]] }, 0, 2), [0, 2]);
    // The legend writes values as the axes do.
    assert.equal(opts.series[1].value(null, -15000), formatNumber(-15000, lang));
  }
});

test('chart series: overlaid or one after another, long ones reduced to each interval\'s extremes', () => {
  const frames = [{ samples: Int16Array.from([1, -5, 3]) }, { samples: Int16Array.from([7, 8]) }];
  assert.deepEqual(chartSeries(frames, 'overlay'), { x: [0, 1, 2], ys: [[1, -5, 3], [7, 8, null]], reduced: false, min: -5, max: 8 });
  assert.deepEqual(chartSeries(frames, 'sequence'), { x: [0, 1, 2, 3, 4], ys: [[1, -5, 3, 7, 8]], reduced: false, min: -5, max: 8 });
  // A million samples: at most `limit` points, each interval's minimum and
  // maximum kept, so that a lone spike still shows.
  const long = new Int32Array(1_000_000);
  long[123_456] = -2147483648;
  long[654_321] = 2147483647;
  const r = chartSeries([{ samples: long }], 'overlay', 20000);
  assert.equal(r.reduced, true);
  assert.ok(r.x.length <= 20000);
  assert.deepEqual([r.min, r.max], [-2147483648, 2147483647]);
  assert.equal(r.ys[0].filter((v) => v === -2147483648).length, 1);
});

// A result with the given statuses, in the columns the engine gives.
function result(statuses) {
  return { frameCount: statuses.length, status: Uint8Array.from(statuses.map((s) => STATUS[s])), samples: new Int16Array(3) };
}

test('filters, and the way to the next and previous bad frame, round the end', () => {
  const r = result(['ok', 'invalid', 'ok', 'truncated', 'error', 'ok', 'invalid']);
  assert.deepEqual(summarise(r), { frames: 7, ok: 3, truncated: 1, invalid: 2, error: 1, bad: 4, samples: 3 });
  for (const [filter, rows] of [
    ['all', [0, 1, 2, 3, 4, 5, 6]], ['bad', [1, 3, 4, 6]], ['ok', [0, 2, 5]], ['invalid', [1, 6]], ['truncated', [3]],
    ['error', [4]],
  ]) {
    assert.deepEqual(Array.from(rowsOf(r, filter)), rows, filter);
  }
  assert.throws(() => rowsOf(r, 'valid'), /no such filter/);
  const bad = rowsOf(r, 'bad');
  assert.deepEqual([positionOf(bad, 4), positionOf(bad, 5), positionOf(bad, 99)], [2, -1, -1]);
  // [from, filter, step, next]
  for (const [from, filter, step, want] of [
    [-1, 'bad', 1, 1], [1, 'bad', 1, 3], [4, 'bad', 1, 6], [6, 'bad', 1, 1], // round the end
    [-1, 'bad', -1, 6], [1, 'bad', -1, 6], [6, 'bad', -1, 4],
    [1, 'invalid', 1, 6], [6, 'invalid', 1, 1], [3, 'truncated', 1, 3], // the only one: itself
    [0, 'error', -1, 4],
  ]) {
    assert.equal(nextRow(r, from, filter, step), want, `${from} ${filter} ${step}`);
  }
  assert.equal(nextRow(result(['ok', 'ok']), -1, 'bad'), -1);
  assert.equal(nextRow(result([]), -1, 'bad'), -1);
  // 17 000 frames and one bad: found in one step from anywhere.
  const many = result(Array.from({ length: 17000 }, (_, i) => (i === 12344 ? 'invalid' : 'ok')));
  assert.deepEqual([nextRow(many, -1, 'bad'), nextRow(many, 16999, 'bad'), nextRow(many, 12344, 'bad', -1)], [12344, 12344, 12344]);
});

test('both languages have every message, with the same placeholders; the texts shared with the desktop workbench are kept', () => {
  const placeholders = (s) => [...s.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
  assert.deepEqual(Object.keys(MESSAGES.en).sort(), Object.keys(MESSAGES.fr).sort());
  for (const key of Object.keys(MESSAGES.fr)) {
    assert.deepEqual(placeholders(MESSAGES.en[key]), placeholders(MESSAGES.fr[key]), key);
  }
  assert.deepEqual([MESSAGES.fr.input, MESSAGES.fr.decode, MESSAGES.fr.width], ['Chaine à décoder :', 'Decoder', 'Type de compression :']);
});
