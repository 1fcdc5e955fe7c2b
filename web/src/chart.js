// The chart's data and its uPlot options. The axes size themselves to their
// labels, measured in the font they are drawn in, so that no label is cut at
// any width and for any value (a 32-bit sample takes 14 characters); the
// numbers are written in the page's language.
import { formatNumber } from './format.js';

export const AXIS_FONT = '12px "DejaVu Sans", "Liberation Sans", sans-serif';
export const TITLE_FONT = 'bold 12px "DejaVu Sans", "Liberation Sans", sans-serif';
// The axis geometry around the labels, in CSS pixels.
export const TICK_SIZE = 6;
export const LABEL_GAP = 5;
export const TITLE_SIZE = 22;
// Room kept on either side of the widest label.
const LABEL_MARGIN = 3;
// Samples and indices are whole numbers: ticks at 1, 2 and 5 times a power
// of ten, up to the span of 32-bit samples.
export const WHOLE_STEPS = [1, 2, 5].flatMap((m) => Array.from({ length: 10 }, (_, e) => m * 10 ** e)).sort((a, b) => a - b);
// At most this many x positions are drawn.
export const CHART_POINTS = 20000;

// The chart's series: the frames given (those with samples), overlaid on a
// common index or one after another. Long series are reduced to the minimum
// and maximum of each interval of `step` samples.
export function chartSeries(frames, mode, limit = CHART_POINTS) {
  const lists = mode === 'overlay' ? frames.map((f) => [f.samples]) : [frames.map((f) => f.samples)];
  const lengths = lists.map((arrays) => arrays.reduce((n, a) => n + a.length, 0));
  const length = Math.max(0, ...lengths);
  const step = length > limit ? Math.ceil(length / (limit / 2)) : 1;
  const x = [];
  if (step === 1) {
    for (let k = 0; k < length; k++) x.push(k);
  } else {
    for (let k = 0; k < length; k += step) x.push(k, k + Math.floor(step / 2));
  }
  let min = Infinity;
  let max = -Infinity;
  const ys = lists.map((arrays, s) => {
    const y = new Array(x.length).fill(null);
    let a = 0;
    let at = 0; // index within arrays[a]
    const next = () => {
      while (a < arrays.length && at >= arrays[a].length) {
        a++;
        at = 0;
      }
      return a < arrays.length ? arrays[a][at++] : undefined;
    };
    if (step === 1) {
      for (let k = 0; k < lengths[s]; k++) y[k] = next();
    } else {
      for (let b = 0, k = 0; k < lengths[s]; b++, k += step) {
        let lo = Infinity;
        let hi = -Infinity;
        for (let j = k; j < Math.min(lengths[s], k + step); j++) {
          const v = next();
          if (v < lo) lo = v;
          if (v > hi) hi = v;
        }
        y[2 * b] = lo;
        y[2 * b + 1] = hi;
      }
    }
    for (const v of y) {
      if (v === null) continue;
      if (v < min) min = v;
      if (v > max) max = v;
    }
    return y;
  });
  return { x, ys, reduced: step > 1, min, max };
}

// The width the widest of `labels` takes, in whole CSS pixels.
export function widestLabel(labels, measure) {
  let widest = 0;
  for (const label of labels || []) if (label != null && label !== '') widest = Math.max(widest, measure(String(label)));
  return Math.ceil(widest);
}

// The size of the y axis (without its title) for its labels: the tick, the
// gap, the widest label and a margin.
export function yAxisSize(labels, measure) {
  return TICK_SIZE + LABEL_GAP + widestLabel(labels, measure) + LABEL_MARGIN;
}

// The least distance between two x ticks: two of the widest labels the
// range can give never touch.
export function xTickSpace(min, max, lang, measure) {
  const widest = widestLabel([formatNumber(Math.round(min), lang), formatNumber(Math.round(max), lang)], measure);
  return Math.max(50, widest + 16);
}

// uPlot's options for the series given ([{ label, stroke }], the x series
// first): the size in CSS pixels, the axis titles, `measure(text)`, the width
// of a text in AXIS_FONT, and uPlot's own range function for the y scale.
export function chartOptions({ width, height, lang, titles, series, measure, rangeNum }) {
  const number = (v) => (v == null ? '—' : formatNumber(Math.round(v), lang));
  const labels = (u, splits) => splits.map((v) => (v == null ? null : number(v)));
  // A sample's index is never negative.
  const indices = (u, splits) => splits.map((v) => (v == null || v < 0 ? null : number(v)));
  return {
    width,
    height,
    // Above, room for the top label's half height; on the right, for half the
    // last x label, which is centred on the plot's edge.
    padding: [12, (u, side) => (side === 1 ? Math.ceil(widestLabel([number(u.scales.x.max ?? 0)], measure) / 2) + 4 : 0), 0, 0],
    scales: {
      // A single sample is drawn in the middle, its index the only tick.
      x: { time: false, range: (u, min, max) => (u.data[0].length === 1 ? [u.data[0][0] - 0.5, u.data[0][0] + 0.5] : [min, max]) },
      // A flat series is drawn in the middle, between its value's neighbours.
      y: { range: (u, min, max) => (min == null ? [null, null] : min === max ? [min - 1, max + 1] : rangeNum(min, max, 0.1, true)) },
    },
    axes: [
      {
        label: titles.x,
        labelFont: TITLE_FONT,
        labelSize: TITLE_SIZE,
        // The tick, the gap and a line of labels.
        size: TICK_SIZE + LABEL_GAP + 20,
        font: AXIS_FONT,
        gap: LABEL_GAP,
        ticks: { size: TICK_SIZE },
        incrs: WHOLE_STEPS,
        space: (u, i, min, max) => xTickSpace(min, max, lang, measure),
        values: indices,
      },
      {
        label: titles.y,
        labelFont: TITLE_FONT,
        labelSize: TITLE_SIZE,
        font: AXIS_FONT,
        gap: LABEL_GAP,
        ticks: { size: TICK_SIZE },
        incrs: WHOLE_STEPS,
        values: labels,
        // Sized on the labels it draws. The passes uPlot makes to settle the
        // layout may only widen it: a label drawn always has its room.
        size: (u, values, i, cycle) => {
          if (!values) return 50;
          const need = yAxisSize(values, measure);
          const before = u.axes[i]._size;
          return cycle > 1 && before ? Math.max(before, need) : need;
        },
      },
    ],
    series: series.map((s) => ({ ...s, value: (u, v) => number(v) })),
    cursor: { drag: { x: true, y: false } },
    legend: { live: true },
  };
}
