// The page: input (text or a binary file), decoding in a worker, results as
// tables and a chart, inspection of one frame, encoding, downloads. All
// format work (parsing text, decoding, splitting and writing containers) is
// done by the core in WebAssembly; this file only moves data and draws.
import uPlot from 'uplot';
import wasmBytes from 'virtual:wasm';
import workerSource from 'virtual:worker';
import { Core } from './core.js';
import { STATUS, containerParts, encodeText, frameAt, looksLikeContainer, looksLikeText, toHex } from './engine.js';
import { setLanguage, t, language } from './i18n.js';

const FRAMES_PAGE = 25;
const CHART_FRAMES = 10; // frames drawn at once: the one shown and those after it
const SAMPLES_PAGE = 1000;
const CODES_PAGE = 500;
const CHART_POINTS = 20000; // at most this many x positions are drawn
// Texts up to this size are shown in the input area; a longer file or paste
// is held aside (drawing megabytes of text in a text area freezes the page).
const TEXT_INTO_INPUT = 1 << 20;
const COLORS = ['#1565c0', '#c62828', '#2e7d32', '#6a1b9a', '#ef6c00', '#00838f', '#4e342e', '#ad1457', '#558b2f', '#283593'];
const RANGES = { 8: '0 … 255', 16: '-32768 … 32767', 32: '-2147483648 … 2147483647' };

const $ = (id) => document.getElementById(id);
// Yields to the page, so that long work comes in short pieces.
const pause = () => new Promise((resolve) => setTimeout(resolve, 0));

const state = {
  core: null,
  module: null,
  worker: null,
  job: 0,
  busy: false,
  held: null, // { blob, name, binary, container }: a binary file, or a long text file or paste, decoded instead of the input area
  result: null,
  summary: null,
  framesPage: 0,
  selected: 0,
  samplesPage: 0,
  inspect: null, // { frame, skip }
  plot: null,
  chartInfo: null,
  encoded: null, // { width, frames }: the frames of the last encoding
};
// A file with one of these names is read as binary, whatever its bytes.
const BINARY_NAMES = /\.(mvf|bin)$/i;
// The first bytes of a file that tell text from binary.
const SNIFF_BYTES = 4096;

// ---------------------------------------------------------------- language

function applyLanguage(lang) {
  setLanguage(lang);
  document.documentElement.lang = language();
  $('lang').value = language();
  for (const el of document.querySelectorAll('[data-i18n]')) el.textContent = t(el.dataset.i18n, { n: el.dataset.n });
  try {
    localStorage.setItem('delta-workbench-lang', language());
  } catch {
    // storage refused (private mode, file://): the choice lasts for this visit
  }
  renderFileState();
  if (state.result) renderResults();
  if (state.lastEncode) renderEncodeStatus(state.lastEncode);
}

function initialLanguage() {
  const asked = new URLSearchParams(location.search).get('lang');
  if (asked) return asked;
  try {
    return localStorage.getItem('delta-workbench-lang') || 'fr';
  } catch {
    return 'fr';
  }
}

// ---------------------------------------------------------------- status

function setStatus(text) {
  $('status').textContent = text;
}

function formatSize(bytes) {
  if (bytes < 1024) return bytes + (language() === 'fr' ? ' o' : ' B');
  const one = (v) => v.toLocaleString(language() === 'fr' ? 'fr-FR' : 'en-GB', { minimumFractionDigits: 1, maximumFractionDigits: 1 });
  const fr = language() === 'fr';
  if (bytes < 1024 * 1024) return one(bytes / 1024) + (fr ? ' kio' : ' KiB');
  return one(bytes / 1024 / 1024) + (fr ? ' Mio' : ' MiB');
}

function number(n) {
  return Number(n).toLocaleString(language() === 'fr' ? 'fr-FR' : 'en-GB');
}

// ---------------------------------------------------------------- worker

function startWorker() {
  const url = URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' }));
  const worker = new Worker(url);
  URL.revokeObjectURL(url);
  worker.onmessage = onWorkerMessage;
  worker.onerror = (e) => finishJob(t('failed', { message: e.message || 'worker' }));
  worker.postMessage({ type: 'init', module: state.module });
  state.worker = worker;
}

function onWorkerMessage(event) {
  const msg = event.data;
  if (msg.id !== state.job) return;
  if (msg.type === 'progress') {
    const percent = msg.total ? Math.floor((msg.done / msg.total) * 100) : 100;
    $('progress').value = percent;
    setStatus(t('working', { percent }));
  } else if (msg.type === 'result') {
    state.result = msg.result;
    state.summary = summarise(msg.result);
    // A container is read at its header's width: the width list follows it.
    $('width').value = String(msg.result.width);
    state.framesPage = 0;
    state.selected = 0;
    state.samplesPage = 0;
    state.inspect = { frame: firstBad(msg.result), skip: 0 };
    $('inspect-frame').value = String(state.inspect.frame + 1);
    $('samples-frame').value = '1';
    finishJob(null);
    $('results').hidden = false;
    renderResults().then(() => setStatus(t('decoded', { summary: summaryText() })));
  } else if (msg.type === 'failure') {
    finishJob(t('failed', { message: msg.message }));
  }
}

// The frame inspected first: the first invalid or truncated one, or else the
// first.
function firstBad(r) {
  for (let i = 0; i < r.frameCount; i++) if (r.status[i] === STATUS.invalid || r.status[i] === STATUS.truncated) return i;
  return 0;
}

function finishJob(message) {
  state.busy = false;
  $('progress').hidden = true;
  $('cancel').hidden = true;
  $('decode').removeAttribute('aria-busy');
  if (message) setStatus(message);
}

function startDecode() {
  if (!state.core) return;
  const width = Number($('width').value);
  const held = state.held;
  const text = held ? null : $('input').value;
  if (!held && text.trim() === '') {
    setStatus(t('nothing'));
    return;
  }
  if (state.busy) cancelDecode(false);
  state.busy = true;
  state.job += 1;
  $('progress').value = 0;
  $('progress').hidden = false;
  $('cancel').hidden = false;
  $('decode').setAttribute('aria-busy', 'true');
  setStatus(t('working', { percent: 0 }));
  // A held input goes as a Blob: a handle, where a long string would be copied.
  state.worker.postMessage({ type: 'decode', id: state.job, width, text, file: held ? held.blob : null,
    binary: Boolean(held && held.binary) });
}

function cancelDecode(say = true) {
  if (!state.busy) return;
  state.worker.terminate();
  state.job += 1;
  startWorker();
  finishJob(say ? t('cancelled') : null);
}

// ---------------------------------------------------------------- input

// A file is binary when its name says so (.mvf, .bin) or its first bytes are
// not text; binary files are held aside and split by the core (a container,
// or one plain frame).
async function loadFile(file) {
  if (!file) return;
  const head = new Uint8Array(await file.slice(0, SNIFF_BYTES).arrayBuffer());
  if (BINARY_NAMES.test(file.name) || !looksLikeText(head)) {
    state.held = { blob: file, name: file.name, binary: true, container: looksLikeContainer(head) };
  } else if (file.size <= TEXT_INTO_INPUT) {
    $('input').value = await file.text();
    state.held = null;
  } else {
    state.held = { blob: file, name: file.name };
  }
  renderFileState();
}

function onPaste(event) {
  const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
  if (text.length <= TEXT_INTO_INPUT) return;
  event.preventDefault();
  state.held = { blob: new Blob([text], { type: 'text/plain' }), name: null };
  renderFileState();
}

function renderFileState() {
  const held = state.held;
  $('file-state').hidden = !held;
  let text = '';
  if (held && held.binary) {
    text = t('fileBinary', { name: held.name, size: formatSize(held.blob.size),
      kind: t(held.container ? 'binaryContainer' : 'binaryPlain') });
  } else if (held && held.name !== null) text = t('fileLoaded', { name: held.name, size: formatSize(held.blob.size) });
  else if (held) text = t('pasteHeld', { size: formatSize(held.blob.size) });
  $('file-name').textContent = text;
}

function removeFile() {
  state.held = null;
  $('file').value = '';
  renderFileState();
  $('input').focus();
}

// ---------------------------------------------------------------- results

function summarise(r) {
  const counts = [0, 0, 0, 0];
  for (let i = 0; i < r.frameCount; i++) counts[r.status[i]]++;
  return { frames: r.frameCount, ok: counts[STATUS.ok], truncated: counts[STATUS.truncated],
    invalid: counts[STATUS.invalid], error: counts[STATUS.error], samples: r.samples.length };
}

// What was read: a container (and the width it was read at), or one plain
// frame; nothing for a text.
function sourceText(r) {
  if (r.source === 'plain') return t('sourcePlain', { width: r.width }) + ' ';
  if (r.source !== 'container') return '';
  if (r.width !== r.askedWidth) {
    return t('sourceSwitched', { width: r.width, asked: r.askedWidth }) + ' ';
  }
  return t('sourceContainer', { width: r.width }) + ' ';
}

function summaryText() {
  const s = state.summary;
  return sourceText(state.result) + t('summary', {
    frames: number(s.frames), ok: number(s.ok), truncated: number(s.truncated), invalid: number(s.invalid),
    error: number(s.error), samples: number(s.samples), width: state.result.width,
  });
}

// A frame's number and line as shown: a dash where there is none (the
// header of a file; frames of a file have no line).
function frameLabel(f) {
  return f.frame > 0 ? String(f.frame) : '—';
}

function lineLabel(f) {
  return f.line > 0 ? String(f.line) : '—';
}

function frameDetail(f) {
  const count = number(f.samples.length);
  if (f.status === 'ok') return t('detailOk', { count });
  if (f.status === 'truncated') {
    return t('detailTruncated', { count, left: number(f.bitsLeft), bit: number(f.bit), byte: number(Math.floor(f.bit / 8)) })
      + (f.cut ? t('detailCut', { have: number(f.cut.have), length: number(f.cut.length) }) : '');
  }
  if (f.status === 'invalid') {
    return t('detailInvalid', { bit: number(f.bit), byte: number(Math.floor(f.bit / 8)), count });
  }
  const e = f.error || {};
  return t('error-' + e.error, { column: e.column, char: e.char, message: e.message, frame: f.frame });
}

function statusText(status) {
  return t({ ok: 'statusOk', truncated: 'statusTruncated', invalid: 'statusInvalid', error: 'statusError' }[status]);
}

function cell(row, text, className) {
  const td = document.createElement('td');
  td.textContent = text;
  if (className) td.className = className;
  row.appendChild(td);
  return td;
}

function button(text, label, onClick) {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = text;
  if (label) b.setAttribute('aria-label', label);
  b.addEventListener('click', onClick);
  return b;
}

// Draws the results in steps, letting the page breathe between them.
// Each step is timed (User Timing: "render frames", "render chart", ...).
async function renderResults() {
  timed('render frames', () => {
    $('summary').textContent = summaryText();
    renderFrames();
  });
  await pause();
  timed('render chart', renderChart);
  await pause();
  timed('render samples', renderSamples);
  await pause();
  timed('render inspection', renderInspection);
}

function timed(name, work) {
  const start = performance.now();
  work();
  performance.measure(name, { start, end: performance.now() });
}

function pageCount(total, size) {
  return Math.max(1, Math.ceil(total / size));
}

function renderFrames() {
  const r = state.result;
  const pages = pageCount(r.frameCount, FRAMES_PAGE);
  state.framesPage = Math.min(state.framesPage, pages - 1);
  $('frames-page').textContent = t('page', { page: state.framesPage + 1, pages });
  $('frames-prev').disabled = state.framesPage === 0;
  $('frames-next').disabled = state.framesPage >= pages - 1;
  const body = $('frames').tBodies[0];
  body.replaceChildren();
  const first = state.framesPage * FRAMES_PAGE;
  const last = Math.min(r.frameCount, first + FRAMES_PAGE);
  for (let i = first; i < last; i++) {
    const f = frameAt(r, i);
    const row = document.createElement('tr');
    row.className = 'status-' + f.status + (i === state.selected ? ' selected' : '');
    row.dataset.frame = String(i);
    cell(row, frameLabel(f), 'num');
    cell(row, lineLabel(f), 'num');
    cell(row, statusText(f.status));
    cell(row, number(f.samples.length), 'num');
    cell(row, frameDetail(f));
    const actions = cell(row, '');
    actions.appendChild(button(t('showShort'), t('show', { n: i + 1 }), () => selectFrame(i, true)));
    if (f.bytes.length > 0) {
      actions.appendChild(button(t('inspectButton'), t('inspect', { n: i + 1 }), () => {
        $('inspect-frame').value = String(i + 1);
        state.inspect = { frame: i, skip: 0 };
        renderInspection();
        $('inspect-heading').scrollIntoView();
        $('inspect-frame').focus();
      }));
    }
    body.appendChild(row);
  }
}

function selectFrame(i, focus) {
  state.selected = i;
  state.samplesPage = 0;
  $('samples-frame').value = String(i + 1);
  for (const row of $('frames').tBodies[0].rows) row.classList.toggle('selected', row.dataset.frame === String(i));
  renderSamples();
  renderChart();
  if (focus) {
    $('samples-heading').scrollIntoView();
    $('samples-frame').focus();
  }
}

function renderSamples() {
  const r = state.result;
  const table = $('samples');
  const body = table.tBodies[0];
  body.replaceChildren();
  if (r.frameCount === 0) return;
  const i = Math.min(Math.max(0, state.selected), r.frameCount - 1);
  const f = frameAt(r, i);
  table.caption.textContent = f.line > 0 ? t('samplesCaption', { n: frameLabel(f), line: f.line })
    : t('samplesCaptionFile', { n: frameLabel(f) });
  const pages = pageCount(f.samples.length, SAMPLES_PAGE);
  state.samplesPage = Math.min(state.samplesPage, pages - 1);
  $('samples-page').textContent = t('page', { page: state.samplesPage + 1, pages });
  $('samples-prev').disabled = state.samplesPage === 0;
  $('samples-next').disabled = state.samplesPage >= pages - 1;
  if (f.samples.length === 0) {
    const row = document.createElement('tr');
    cell(row, t('noSamples')).colSpan = 2;
    body.appendChild(row);
    return;
  }
  const first = state.samplesPage * SAMPLES_PAGE;
  const last = Math.min(f.samples.length, first + SAMPLES_PAGE);
  const rows = [];
  for (let k = first; k < last; k++) {
    const row = document.createElement('tr');
    cell(row, String(k), 'num');
    cell(row, String(f.samples[k]), 'num');
    rows.push(row);
  }
  body.append(...rows);
}

// ---------------------------------------------------------------- chart

// The chart's series: the frames of the current page (those with samples),
// overlaid on a common index or one after another. Long series are reduced
// to the minimum and maximum of each interval of `step` samples.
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

function chartMode() {
  return document.querySelector('input[name="chart-mode"]:checked').value;
}

function renderChart() {
  const r = state.result;
  const frames = [];
  for (let i = state.selected; i < r.frameCount && frames.length < CHART_FRAMES; i++) {
    const f = frameAt(r, i);
    if (f.samples.length > 0) frames.push(f);
  }
  const mode = chartMode();
  const data = chartSeries(frames, mode);
  const series = [{ label: t('index') }];
  if (mode === 'overlay') {
    frames.forEach((f, s) => series.push({ label: t('frameSeries', { n: f.frame }), stroke: COLORS[s % COLORS.length], width: 1 }));
  } else if (frames.length > 0) {
    series.push({ label: t('sequenceSeries', { from: frames[0].frame, to: frames.at(-1).frame }),
      stroke: COLORS[0], width: 1 });
  }
  if (state.plot) state.plot.destroy();
  state.plot = null;
  const container = $('chart');
  container.replaceChildren();
  state.chartInfo = { mode, frames: frames.map((f) => f.index), reduced: data.reduced, points: data.x.length };
  const points = data.x.length;
  $('chart-summary').textContent = points === 0 ? t('noSamples')
    : t('chartSummary', { series: series.length - 1, points: number(points), min: data.min, max: data.max })
      + (data.reduced ? t('chartReduced') : '');
  if (points === 0) return;
  const opts = {
    width: Math.max(320, container.clientWidth || 800),
    height: 320,
    scales: { x: { time: false } },
    // Sample indices are whole numbers: ticks at 1, 2, 5 times a power of ten.
    axes: [{ incrs: [1, 2, 5].flatMap((m) => Array.from({ length: 10 }, (_, e) => m * 10 ** e)).sort((a, b) => a - b) }, {}],
    series,
    cursor: { drag: { x: true, y: false } },
    legend: { live: true },
  };
  state.plot = new uPlot(opts, [data.x, ...data.ys.slice(0, series.length - 1)], container);
}

function zoom(factor) {
  const plot = state.plot;
  if (!plot) return;
  const xs = plot.data[0];
  const lo = xs[0];
  const hi = xs[xs.length - 1];
  if (factor === 0) {
    plot.setScale('x', { min: lo, max: hi });
    return;
  }
  const { min, max } = plot.scales.x;
  const mid = (min + max) / 2;
  const half = Math.max(1, ((max - min) / 2) * factor);
  plot.setScale('x', { min: Math.max(lo, mid - half), max: Math.min(hi, mid + half) });
}

// ---------------------------------------------------------------- inspection

function renderInspection() {
  const r = state.result;
  const table = $('codes');
  const body = table.tBodies[0];
  body.replaceChildren();
  const reason = $('inspect-reason');
  reason.hidden = true;
  table.caption.textContent = '';
  $('inspect-invalid').hidden = true;
  $('inspect-prev').disabled = true;
  $('inspect-next').disabled = true;
  if (!state.inspect || !r || state.inspect.frame >= r.frameCount) return;
  const { frame, skip } = state.inspect;
  const f = frameAt(r, frame);
  table.caption.textContent = t('inspectCaption', { n: frameLabel(f), width: r.width });
  if (f.bytes.length === 0) {
    reason.textContent = t('inspectNone');
    reason.hidden = false;
    return;
  }
  if (f.status === 'truncated') {
    // How the frame ends, whichever page of its codes is shown.
    reason.textContent = t('reasonCut', { count: number(f.samples.length), bit: number(f.bit),
      byte: number(Math.floor(f.bit / 8)), left: number(f.bitsLeft) })
      + (f.cut ? t('reasonCutFile', { have: number(f.cut.have), length: number(f.cut.length) }) : '');
    reason.hidden = false;
  }
  const codes = state.core.readCodes(f.bytes, r.width, skip, CODES_PAGE);
  let k = skip;
  let endRow = null; // the invalid code, or the cut code of a truncated frame
  for (const c of codes) {
    const row = document.createElement('tr');
    const isSample = c.kind === 'class' || c.kind === 'escape';
    cell(row, isSample ? String(k) : '', 'num');
    cell(row, String(c.bit), 'num');
    cell(row, c.bits, 'bits');
    let kind;
    if (c.kind === 'class') kind = t('kindClass', { c: c.cls });
    else if (c.kind === 'escape') kind = t('kindEscape');
    else if (c.kind === 'invalid') kind = t('kindInvalid');
    else kind = t('kindTruncated');
    cell(row, kind);
    cell(row, c.kind === 'class' ? (c.step > 0 ? '+' : '') + c.step : '', 'num');
    cell(row, isSample && k < f.samples.length ? String(f.samples[k]) : '', 'num');
    if (c.kind === 'invalid') {
      row.className = 'invalid';
      row.setAttribute('aria-describedby', 'inspect-reason');
      const prefix = c.cls >= 0 ? t('prefixClass', { c: c.cls, width: r.width }) : t('prefixUnknown');
      reason.textContent = t('reasonInvalid', { bit: c.bit, length: c.length, width: r.width, prefix });
      reason.hidden = false;
      endRow = row;
    } else if (c.kind === 'truncated' && f.status === 'truncated' && c.bit === f.bit) {
      // Where the frame's data ends inside a code.
      row.className = 'cut';
      row.setAttribute('aria-describedby', 'inspect-reason');
      row.cells[3].textContent = t('kindCut');
      endRow = row;
    } else if (c.kind === 'truncated') {
      row.className = 'padding';
      row.title = t('reasonTruncated', { length: c.length });
      row.cells[3].textContent = kind + ' — ' + t('reasonTruncated', { length: c.length });
    }
    if (isSample) k++;
    body.appendChild(row);
  }
  const ended = codes.length > 0 && (codes.at(-1).kind === 'invalid' || codes.at(-1).kind === 'truncated');
  state.inspect.nextSkip = ended ? null : k;
  $('inspect-prev').disabled = skip === 0;
  $('inspect-next').disabled = ended || codes.length === 0;
  // A button to the frame's last codes when its end is not on this page.
  const go = $('inspect-invalid');
  go.dataset.i18n = f.status === 'truncated' ? 'inspectGoCut' : 'inspectGoInvalid';
  go.textContent = t(go.dataset.i18n);
  go.hidden = !(f.status === 'invalid' || f.status === 'truncated') || endRow !== null;
}

function inspectFromInput() {
  const r = state.result;
  if (!r) return;
  const n = Math.trunc(Number($('inspect-frame').value));
  if (!(n >= 1 && n <= r.frameCount)) {
    $('inspect-frame').value = String(Math.min(Math.max(1, n || 1), r.frameCount));
    return;
  }
  state.inspect = { frame: n - 1, skip: 0 };
  renderInspection();
}

// ---------------------------------------------------------------- encoding

function renderEncodeStatus(s) {
  // A value may itself be a message ({ key, values }), in the same language.
  const values = {};
  for (const [k, v] of Object.entries(s.values)) values[k] = v && v.key ? t(v.key, v.values) : v;
  $('encode-status').textContent = t(s.key, values);
}

// Each line of integers becomes one frame, a line of hexadecimal text; the
// first line the core cannot read, or a value the width cannot hold, stops
// the encoding with its line, column and text.
function encode() {
  const width = Number($('encode-width').value);
  const r = encodeText(state.core, $('values').value, width);
  let s;
  state.encoded = null;
  if (r.error === 'no-values') {
    s = { key: 'encode-no-values', values: {} };
  } else if (r.error === 'out-of-range') {
    s = { key: 'encode-out-of-range', values: { line: r.line, frame: r.frame, index: r.index + 1, value: String(r.value),
      width, range: RANGES[width] } };
  } else if (r.error) {
    s = { key: 'encode-' + r.error, values: { line: r.line, frame: r.frame, column: r.column, token: r.token,
      more: r.count > 1 ? { key: 'encodeMore', values: { n: r.count - 1 } } : '' } };
  } else {
    state.encoded = { width, frames: r.frames.map((f) => f.bytes) };
    const count = r.frames.reduce((n, f) => n + f.values.length, 0);
    const bytes = r.frames.reduce((n, f) => n + f.bytes.length, 0);
    s = { key: 'encodeDone', values: { frames: r.frames.length, count, bytes } };
  }
  $('encoded').value = state.encoded ? state.encoded.frames.map(toHex).join('\n') : '';
  $('download-container').disabled = !state.encoded;
  state.lastEncode = s;
  renderEncodeStatus(s);
}

async function copyEncoded() {
  const text = $('encoded').value;
  if (!text) return;
  try {
    await navigator.clipboard.writeText(text);
    $('encode-status').textContent = t('copied');
  } catch {
    $('encoded').select();
    $('encode-status').textContent = document.execCommand('copy') ? t('copied') : t('copyFailed');
  }
}

function decodeEncoded() {
  const text = $('encoded').value;
  if (!text) return;
  removeFileQuietly();
  $('input').value = text;
  $('width').value = $('encode-width').value;
  startDecode();
  $('input').focus();
}

function removeFileQuietly() {
  state.held = null;
  $('file').value = '';
  renderFileState();
}

// ---------------------------------------------------------------- downloads

const CHUNK_ROWS = 100000;


// The detail column of a download, in English like the tool's reports.
function plainDetail(f) {
  if (f.status === 'truncated') {
    return `truncated at bit ${f.bit}, ${f.bitsLeft} bits left`
      + (f.cut ? `; the file ends inside the frame (${f.cut.have} of ${f.cut.length} bytes)` : '');
  }
  if (f.status === 'invalid') return 'invalid code at bit ' + f.bit;
  if (f.status === 'error') return 'error ' + (f.error ? f.error.error + (f.error.column ? ' at column ' + f.error.column : '') : '');
  return '';
}

async function csvParts(r) {
  const parts = ['frame,line,status,index,sample,detail\n'];
  let rows = 0;
  for (let i = 0; i < r.frameCount; i++) {
    const f = frameAt(r, i);
    const detail = plainDetail(f);
    const head = `${f.frame || ''},${f.line || ''},${f.status}`;
    if (f.samples.length === 0) parts.push(`${head},,,${detail}\n`);
    let chunk = '';
    for (let k = 0; k < f.samples.length; k++) {
      chunk += `${head},${k},${f.samples[k]},${k === f.samples.length - 1 ? detail : ''}\n`;
      if (++rows % CHUNK_ROWS === 0) {
        parts.push(chunk);
        chunk = '';
        await pause();
      }
    }
    parts.push(chunk);
  }
  return parts;
}

async function jsonParts(r) {
  const parts = [`{"width":${r.width},"frames":[`];
  let rows = 0;
  for (let i = 0; i < r.frameCount; i++) {
    const f = frameAt(r, i);
    const head = { frame: f.frame || null, line: f.line || null, status: f.status, count: f.samples.length };
    if (f.status !== 'error') {
      head.bit = f.bit;
      head.bitsLeft = f.bitsLeft;
    }
    if (f.cut) head.fileCut = { have: f.cut.have, length: f.cut.length };
    if (f.error) head.error = f.error;
    const text = JSON.stringify(head);
    parts.push((i ? ',' : '') + text.slice(0, -1) + ',"samples":[');
    for (let k = 0; k < f.samples.length; k += CHUNK_ROWS) {
      parts.push((k ? ',' : '') + Array.prototype.join.call(f.samples.subarray(k, k + CHUNK_ROWS), ','));
      rows += CHUNK_ROWS;
      if (rows % (CHUNK_ROWS * 10) === 0) await pause();
    }
    parts.push(']}');
  }
  parts.push(']}\n');
  return parts;
}

async function download(kind) {
  const r = state.result;
  if (!r) {
    setStatus(t('downloadNone'));
    return;
  }
  const parts = kind === 'csv' ? await csvParts(r) : await jsonParts(r);
  save(new Blob(parts, { type: kind === 'csv' ? 'text/csv' : 'application/json' }), 'delta-frames.' + kind);
}

// The frames of the last encoding as a container file.
function downloadContainer() {
  const e = state.encoded;
  if (!e) return;
  save(new Blob(containerParts(state.core, e.frames, e.width), { type: 'application/octet-stream' }), 'delta-frames.mvf');
}

function save(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

// ---------------------------------------------------------------- start

function wire() {
  $('lang').addEventListener('change', () => applyLanguage($('lang').value));
  $('decode').addEventListener('click', startDecode);
  $('cancel').addEventListener('click', () => cancelDecode(true));
  $('input').addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      startDecode();
    }
  });
  $('file').addEventListener('change', () => loadFile($('file').files[0]));
  $('file-remove').addEventListener('click', removeFile);
  $('input').addEventListener('paste', onPaste);
  const input = $('input');
  input.addEventListener('dragover', (e) => {
    e.preventDefault();
    input.classList.add('drop');
  });
  input.addEventListener('dragleave', () => input.classList.remove('drop'));
  input.addEventListener('drop', (e) => {
    e.preventDefault();
    input.classList.remove('drop');
    if (e.dataTransfer.files.length > 0) loadFile(e.dataTransfer.files[0]);
  });
  $('frames-prev').addEventListener('click', () => {
    state.framesPage--;
    renderFrames();
  });
  $('frames-next').addEventListener('click', () => {
    state.framesPage++;
    renderFrames();
  });
  $('samples-frame').addEventListener('change', () => {
    const r = state.result;
    const n = Math.trunc(Number($('samples-frame').value));
    if (r && n >= 1 && n <= r.frameCount) selectFrame(n - 1, false);
  });
  $('samples-prev').addEventListener('click', () => {
    state.samplesPage--;
    renderSamples();
  });
  $('samples-next').addEventListener('click', () => {
    state.samplesPage++;
    renderSamples();
  });
  for (const radio of document.querySelectorAll('input[name="chart-mode"]')) {
    radio.addEventListener('change', () => state.result && renderChart());
  }
  $('zoom-in').addEventListener('click', () => zoom(0.5));
  $('zoom-out').addEventListener('click', () => zoom(2));
  $('zoom-reset').addEventListener('click', () => zoom(0));
  $('inspect').addEventListener('click', inspectFromInput);
  $('inspect-frame').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') inspectFromInput();
  });
  $('inspect-next').addEventListener('click', () => {
    if (state.inspect && state.inspect.nextSkip != null) {
      state.inspect.skip = state.inspect.nextSkip;
      renderInspection();
    }
  });
  $('inspect-prev').addEventListener('click', () => {
    if (state.inspect) {
      state.inspect.skip = Math.max(0, state.inspect.skip - CODES_PAGE);
      renderInspection();
    }
  });
  $('inspect-invalid').addEventListener('click', () => {
    // The codes just before the frame's end: the invalid or the cut code.
    const f = frameAt(state.result, state.inspect.frame);
    state.inspect.skip = Math.max(0, f.samples.length - 20);
    renderInspection();
  });
  $('encode').addEventListener('click', encode);
  $('copy').addEventListener('click', copyEncoded);
  $('decode-encoded').addEventListener('click', decodeEncoded);
  $('download-csv').addEventListener('click', () => download('csv'));
  $('download-json').addEventListener('click', () => download('json'));
  $('download-container').addEventListener('click', downloadContainer);
  let resizeTimer = 0;
  window.addEventListener('resize', () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => {
      if (state.plot) state.plot.setSize({ width: Math.max(320, $('chart').clientWidth), height: 320 });
    }, 150);
  });
}

async function start() {
  applyLanguage(initialLanguage());
  wire();
  $('decode').disabled = true;
  $('encode').disabled = true;
  setStatus(t('loading'));
  try {
    state.module = await WebAssembly.compile(wasmBytes);
    state.core = new Core(await WebAssembly.instantiate(state.module, {}));
    startWorker();
  } catch (e) {
    setStatus(t('loadFailed', { message: String((e && e.message) || e) }));
    return;
  }
  $('decode').disabled = false;
  $('encode').disabled = false;
  setStatus('');
  document.body.dataset.ready = 'true';
}

// What the page shows, for checks from outside (the end-to-end tests).
window.deltaWorkbench = {
  chart: () => state.plot && {
    data: state.plot.data.map((a) => Array.from(a)),
    series: state.plot.series.map((s) => s.label),
    scale: { min: state.plot.scales.x.min, max: state.plot.scales.x.max },
    info: state.chartInfo,
  },
  result: () => state.result && { width: state.result.width, frameCount: state.result.frameCount, summary: state.summary },
};

start();
