// The page: input (text or a binary file), decoding in a worker, results as
// tables and a chart, inspection of one frame, encoding, downloads. All
// format work (parsing text, decoding, splitting and writing containers) is
// done by the core in WebAssembly; this file only moves data and draws.
import uPlot from 'uplot';
import wasmBytes from 'virtual:wasm';
import workerSource from 'virtual:worker';
import { Core } from './core.js';
import { AXIS_FONT, chartOptions, chartSeries } from './chart.js';
import { containerParts, encodeText, frameAt, looksLikeContainer, looksLikeText, toHex } from './engine.js';
import { formatNumber, formatSize } from './format.js';
import { setLanguage, t, parts, language } from './i18n.js';
import { FILTERS, nextRow, positionOf, rowsOf, summarise } from './results.js';

const FRAMES_PAGE = 25;
const CHART_FRAMES = 10; // frames drawn at once: the one shown and those after it
const CHART_HEIGHT = 320;
const SAMPLES_PAGE = 1000;
const CODES_PAGE = 500;
// Texts up to this size are shown in the input area; a longer file or paste
// is held aside (drawing megabytes of text in a text area freezes the page).
const TEXT_INTO_INPUT = 1 << 20;
// A paste up to this size goes into the input area as typed text.
const PASTE_AS_TYPED = 16 * 1024;
const COLORS = ['#1565c0', '#c62828', '#2e7d32', '#6a1b9a', '#ef6c00', '#00838f', '#4e342e', '#ad1457', '#558b2f', '#283593'];
const RANGES = { 8: [0, 255], 16: [-32768, 32767], 32: [-2147483648, 2147483647] };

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
  saved: null, // { text, held }: what the input held before the page replaced it (a file's text, the encoded frames)
  pasteFromClipboard: true, // false once the clipboard could not be read during a paste
  result: null,
  summary: null,
  filter: 'all',
  rows: null, // the rows the filter keeps
  framesPage: 0,
  selected: 0,
  cursor: -1, // the frame last gone to: the bad frames are looked for after it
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
  for (const id of Object.keys(said)) paint(id);
  renderFileState();
  renderSaved();
  if (state.result) renderResults();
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

function number(n) {
  return formatNumber(n, language());
}

function size(bytes) {
  return formatSize(bytes, language());
}

// ---------------------------------------------------------------- messages

// What the status lines say, kept as a key and its values so that they are
// said again when the language changes. A value is a string (as it is), a
// number (written in the language), a function (called at each saying) or
// a message of its own ({ key, values }).
const said = {}; // element id -> { key, values, kind } or null

function words(m) {
  const values = {};
  for (const [k, v] of Object.entries(m.values || {})) {
    if (typeof v === 'function') values[k] = v();
    else if (typeof v === 'number') values[k] = number(v);
    else if (v && typeof v === 'object' && v.key) values[k] = words(v);
    else values[k] = v;
  }
  return t(m.key, values);
}

function paint(id) {
  const el = $(id);
  const m = said[id];
  el.textContent = m ? words(m) : '';
  el.classList.toggle('error', Boolean(m && m.kind === 'error'));
}

// Says a message in a status line (kind 'error' styles it as one); no key
// clears the line.
function say(id, key, values = {}, kind = 'info') {
  said[id] = key ? { key, values, kind } : null;
  paint(id);
}

function setStatus(key, values, kind) {
  say('status', key, values, kind);
}

// ---------------------------------------------------------------- worker

function startWorker() {
  const url = URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' }));
  const worker = new Worker(url);
  URL.revokeObjectURL(url);
  worker.onmessage = onWorkerMessage;
  worker.onerror = (e) => finishJob(['failed', { message: e.message || 'worker' }]);
  worker.postMessage({ type: 'init', module: state.module });
  state.worker = worker;
}

function onWorkerMessage(event) {
  const msg = event.data;
  if (msg.id !== state.job) return;
  if (msg.type === 'progress') {
    const percent = msg.total ? Math.floor((msg.done / msg.total) * 100) : 100;
    $('progress').value = percent;
    setStatus('working', { percent });
  } else if (msg.type === 'result') {
    const r = msg.result;
    state.result = r;
    state.summary = summarise(r);
    // A container is read at its header's width: the width list follows it.
    $('width').value = String(r.width);
    state.filter = 'all';
    state.rows = rowsOf(r, 'all');
    state.framesPage = 0;
    state.selected = 0;
    state.cursor = -1;
    state.samplesPage = 0;
    // The frame inspected first: the first bad one, or else the first.
    const first = Math.max(0, nextRow(r, -1, 'bad'));
    state.inspect = { frame: first, skip: r.frameCount > 0 ? firstCodes(frameAt(r, first)) : 0 };
    $('inspect-frame').value = String(first + 1);
    $('samples-frame').value = '1';
    finishJob(null);
    $('results').hidden = false;
    renderResults().then(() => setStatus('decoded', { summary: summaryText }));
  } else if (msg.type === 'failure') {
    finishJob(['failed', { message: msg.message }]);
  }
}

function finishJob(message) {
  state.busy = false;
  $('progress').hidden = true;
  $('cancel').hidden = true;
  $('decode').removeAttribute('aria-busy');
  if (message) setStatus(message[0], message[1], 'error');
}

function startDecode() {
  if (!state.core) return;
  const width = Number($('width').value);
  const held = state.held;
  const text = held ? null : $('input').value;
  if (!held && text.trim() === '') {
    setStatus('nothing', {}, 'error');
    return;
  }
  if (state.busy) cancelDecode(false);
  state.busy = true;
  state.job += 1;
  $('progress').value = 0;
  $('progress').hidden = false;
  $('cancel').hidden = false;
  $('decode').setAttribute('aria-busy', 'true');
  setStatus('working', { percent: 0 });
  // A held input goes as a Blob: a handle, where a long string would be copied.
  state.worker.postMessage({ type: 'decode', id: state.job, width, text, file: held ? held.blob : null,
    binary: Boolean(held && held.binary) });
}

function cancelDecode(announce = true) {
  if (!state.busy) return;
  state.worker.terminate();
  state.job += 1;
  startWorker();
  finishJob(null);
  if (announce) setStatus('cancelled');
}

// ---------------------------------------------------------------- input

// The input as it stands: the area's text and the input held aside.
function currentInput() {
  return { text: $('input').value, held: state.held };
}

// Replaces the area's text and/or the held input (the fields of `next`
// given). What they held is kept, to be restored, whenever the change would
// drop something: a text is never overwritten without a way back.
function replaceInput(next) {
  const before = currentInput();
  const after = { text: 'text' in next ? next.text : before.text, held: 'held' in next ? next.held : before.held };
  const drops = (before.text !== '' && before.text !== after.text) || (before.held !== null && before.held !== after.held);
  if (drops) state.saved = before;
  setInput(after);
}

function setInput(input) {
  // Left alone when it does not change: the caret and the area's undo stay.
  if ($('input').value !== input.text) $('input').value = input.text;
  state.held = input.held;
  if (!input.held) $('file').value = '';
  renderFileState();
  renderSaved();
}

// Puts the kept input back; the one it replaces is kept in turn.
function restoreInput() {
  const saved = state.saved;
  if (!saved) return;
  const now = currentInput();
  state.saved = now.text === '' && !now.held ? null : now;
  setInput(saved);
  $('input').focus();
}

function describeInput(input) {
  const pieces = [];
  if (input.held) {
    pieces.push(input.held.name !== null ? t('savedFile', { name: input.held.name, size: size(input.held.blob.size) })
      : t('savedPaste', { size: size(input.held.blob.size) }));
  }
  if (input.text !== '') {
    const lines = input.text.split('\n');
    const first = (lines.find((l) => l.trim() !== '') || '').trim();
    const start = first.length > 24 ? first.slice(0, 24) + '…' : first;
    pieces.push(t('savedText', { lines: number(lines.length - (input.text.endsWith('\n') ? 1 : 0)), start }));
  }
  if (pieces.length === 0) return t('savedEmpty');
  return pieces.length === 1 ? pieces[0] : t('savedAnd', { a: pieces[0], b: pieces[1] });
}

function renderSaved() {
  const saved = state.saved;
  $('saved').hidden = !saved;
  $('saved-text').textContent = saved ? t('saved', { what: describeInput(saved) }) : '';
}

// A file is binary when its name says so (.mvf, .bin) or its first bytes are
// not text; binary files are held aside and split by the core (a container,
// or one plain frame).
async function loadFile(file) {
  if (!file) return;
  const head = new Uint8Array(await file.slice(0, SNIFF_BYTES).arrayBuffer());
  if (BINARY_NAMES.test(file.name) || !looksLikeText(head)) {
    replaceInput({ held: { blob: file, name: file.name, binary: true, container: looksLikeContainer(head) } });
  } else if (file.size <= TEXT_INTO_INPUT) {
    replaceInput({ text: await file.text(), held: null });
  } else {
    replaceInput({ held: { blob: file, name: file.name } });
  }
}

// A paste into the input area. The browser hands a paste's text to the page
// as one string built on the page's thread, which takes seconds for
// megabytes; read from the clipboard during the paste, the same text comes as
// a Blob built outside it. A long text is then held aside as it is, a short
// one read and inserted at the caret. Files pasted are opened as if chosen.
function onPaste(event) {
  const data = event.clipboardData;
  if (data && data.files && data.files.length > 0) {
    event.preventDefault();
    loadFile(data.files[0]);
    return;
  }
  if (state.pasteFromClipboard && navigator.clipboard && navigator.clipboard.read) {
    event.preventDefault();
    pasteClipboard(event.target);
    return;
  }
  const text = data ? data.getData('text/plain') : '';
  if (text.length <= TEXT_INTO_INPUT) return;
  event.preventDefault();
  replaceInput({ held: { blob: new Blob([text], { type: 'text/plain' }), name: null } });
}

async function pasteClipboard(area) {
  let blob = null;
  try {
    const items = await navigator.clipboard.read();
    const item = items.find((i) => i.types.includes('text/plain'));
    if (item) blob = await item.getType('text/plain');
  } catch (e) {
    // This browser does not let the page read the clipboard during a paste:
    // the next paste takes the text the browser hands over.
    state.pasteFromClipboard = false;
    setStatus('pasteFailed', { message: String((e && e.message) || e) }, 'error');
    return;
  }
  if (!blob || blob.size === 0) return;
  if (blob.size > TEXT_INTO_INPUT) {
    replaceInput({ held: { blob, name: null } });
    return;
  }
  const text = await blob.text();
  area.focus();
  // A short text is inserted as typed, so that the area's own undo takes it
  // back. Inserted that way, a long one would take seconds: it is set in
  // one step, and the text it changes is kept to be restored.
  if (text.length <= PASTE_AS_TYPED && document.execCommand('insertText', false, text)) return;
  const { selectionStart: from, selectionEnd: to, value } = area;
  replaceInput({ text: value.slice(0, from) + text + value.slice(to) });
  area.setSelectionRange(from + text.length, from + text.length);
}

function renderFileState() {
  const held = state.held;
  $('file-state').hidden = !held;
  let text = '';
  if (held && held.binary) {
    text = t('fileBinary', { name: held.name, size: size(held.blob.size),
      kind: t(held.container ? 'binaryContainer' : 'binaryPlain') });
  } else if (held && held.name !== null) text = t('fileLoaded', { name: held.name, size: size(held.blob.size) });
  else if (held) text = t('pasteHeld', { size: size(held.blob.size) });
  $('file-name').textContent = text;
}

// The held input is set aside (kept, to be restored): the input area is
// decoded again.
function removeFile() {
  replaceInput({ held: null });
  $('input').focus();
}

// ---------------------------------------------------------------- results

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

const COUNTS = [['ok', 'countOk'], ['truncated', 'countTruncated'], ['invalid', 'countInvalid'], ['error', 'countError']];

function summaryValues(count) {
  const s = state.summary;
  const values = { frames: number(s.frames), samples: number(s.samples), width: state.result.width };
  for (const [outcome, key] of COUNTS) values[outcome] = count(outcome, key, s[outcome]);
  return values;
}

function summaryText() {
  return sourceText(state.result) + t('summary', summaryValues((outcome, key, n) => t(key, { n: number(n) })));
}

// The summary, where each count of bad frames is a button to them.
function renderSummary() {
  const pieces = parts('summary', summaryValues((outcome, key, n) => {
    const text = t(key, { n: number(n) });
    if (outcome === 'ok' || n === 0) return text;
    const b = button(text, t('showOutcome', { what: t('filter-' + outcome), n: number(n) }), () => showOutcome(outcome));
    b.className = 'count';
    b.dataset.filter = outcome;
    return b;
  }));
  $('summary').replaceChildren(sourceText(state.result), ...pieces.map((p) => (p instanceof Node ? p : String(p))));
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
    renderSummary();
    renderFilter();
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

// The outcome filter, each choice with its count; the bad-frame buttons,
// usable when there is a bad frame.
function renderFilter() {
  const s = state.summary;
  const counts = { all: s.frames, bad: s.bad, ok: s.ok, truncated: s.truncated, invalid: s.invalid, error: s.error };
  $('frames-filter').replaceChildren(...FILTERS.map((f) => {
    const option = document.createElement('option');
    option.value = f;
    option.textContent = t('filterOption', { what: t('filter-' + f), n: number(counts[f]) });
    return option;
  }));
  $('frames-filter').value = state.filter;
  $('bad-prev').disabled = s.bad === 0;
  $('bad-next').disabled = s.bad === 0;
}

function setFilter(filter) {
  state.filter = filter;
  state.rows = rowsOf(state.result, filter);
  state.framesPage = 0;
  $('frames-filter').value = filter;
}

function renderFrames() {
  const r = state.result;
  const rows = state.rows;
  const pages = pageCount(rows.length, FRAMES_PAGE);
  state.framesPage = Math.min(state.framesPage, pages - 1);
  const page = t('page', { page: number(state.framesPage + 1), pages: number(pages) });
  $('frames-page').textContent = state.filter === 'all' ? page
    : page + ' — ' + t('framesShown', { shown: number(rows.length), total: number(r.frameCount) });
  $('frames-prev').disabled = state.framesPage === 0;
  $('frames-next').disabled = state.framesPage >= pages - 1;
  const body = $('frames').tBodies[0];
  body.replaceChildren();
  if (rows.length === 0) {
    const row = document.createElement('tr');
    cell(row, t('framesNone')).colSpan = 6;
    body.appendChild(row);
    return;
  }
  const first = state.framesPage * FRAMES_PAGE;
  const last = Math.min(rows.length, first + FRAMES_PAGE);
  for (let k = first; k < last; k++) {
    const i = rows[k];
    const f = frameAt(r, i);
    const row = document.createElement('tr');
    row.className = 'status-' + f.status + (i === state.selected ? ' selected' : '');
    row.dataset.frame = String(i);
    row.tabIndex = -1;
    cell(row, frameLabel(f), 'num');
    cell(row, lineLabel(f), 'num');
    cell(row, statusText(f.status), 'status');
    cell(row, number(f.samples.length), 'num');
    cell(row, frameDetail(f));
    const actions = cell(row, '');
    actions.appendChild(button(t('showShort'), t('show', { n: i + 1 }), () => selectFrame(i, true)));
    actions.appendChild(button(t('inspectButton'), t('inspect', { n: i + 1 }), () => {
      state.cursor = i;
      inspectFrame(i);
      $('inspect-heading').scrollIntoView();
      $('inspect-frame').focus();
    }));
    body.appendChild(row);
  }
}

function markSelected() {
  for (const row of $('frames').tBodies[0].rows) row.classList.toggle('selected', row.dataset.frame === String(state.selected));
}

function selectFrame(i, focus) {
  state.selected = i;
  state.cursor = i;
  state.samplesPage = 0;
  $('samples-frame').value = String(i + 1);
  markSelected();
  renderSamples();
  renderChart();
  if (focus) {
    $('samples-heading').scrollIntoView();
    $('samples-frame').focus();
  }
}

// Shows frame i everywhere: its page of the frame list (the filter set back
// to every frame if it hides it), its samples and chart, and its codes from
// where it goes wrong.
function goToFrame(i, focusRow) {
  const r = state.result;
  let at = positionOf(state.rows, i);
  if (at < 0) {
    setFilter('all');
    at = i;
  }
  state.framesPage = Math.floor(at / FRAMES_PAGE);
  state.selected = i;
  state.cursor = i;
  state.samplesPage = 0;
  $('samples-frame').value = String(i + 1);
  renderFrames();
  renderSamples();
  renderChart();
  inspectFrame(i);
  const f = frameAt(r, i);
  const row = $('frames').querySelector(`tbody tr[data-frame="${i}"]`);
  $('frames-page').textContent += ' — ' + t('frameReached', { n: frameLabel(f), status: statusText(f.status) });
  if (row) {
    row.scrollIntoView({ block: 'nearest' });
    if (focusRow) row.focus();
  }
}

// The frames of one outcome (a count of the summary): the list shows them,
// from the first.
function showOutcome(outcome) {
  setFilter(outcome);
  if (state.rows.length > 0) goToFrame(state.rows[0], true);
  else renderFrames();
}

// The next (step 1) or previous (step -1) bad frame after the one last gone
// to, going round the end: those of the outcome shown when the list shows
// bad ones, else any.
function goToBad(step) {
  const r = state.result;
  if (!r) return;
  const filter = ['bad', 'truncated', 'invalid', 'error'].includes(state.filter) ? state.filter : 'bad';
  const i = nextRow(r, state.cursor, filter, step);
  if (i >= 0) goToFrame(i, false);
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
  $('samples-page').textContent = t('page', { page: number(state.samplesPage + 1), pages: number(pages) });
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

const measureContext = document.createElement('canvas').getContext('2d');

// The width of a text in the axes' font, in CSS pixels.
function measureText(text) {
  measureContext.font = AXIS_FONT;
  return measureContext.measureText(text).width;
}

function chartMode() {
  return document.querySelector('input[name="chart-mode"]:checked').value;
}

// The chart takes the width of its box, whatever the screen's.
function chartWidth() {
  return Math.max(160, Math.floor($('chart').clientWidth || 800));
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
    : t('chartSummary', { series: series.length - 1, points: number(points), min: number(data.min), max: number(data.max) })
      + (data.reduced ? t('chartReduced') : '');
  if (points === 0) return;
  const opts = chartOptions({ width: chartWidth(), height: CHART_HEIGHT, lang: language(), series, measure: measureText,
    titles: { x: t('axisIndex'), y: t('axisValue') }, rangeNum: uPlot.rangeNum });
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

// The first code shown of a frame: from its start, or for a frame whose bad
// or cut code is beyond the first page, the codes just before that one.
function firstCodes(f) {
  const bad = f.status === 'invalid' || f.status === 'truncated';
  return bad && f.samples.length > CODES_PAGE - 20 ? f.samples.length - 20 : 0;
}

// Inspects frame i from where it goes wrong.
function inspectFrame(i) {
  state.inspect = { frame: i, skip: firstCodes(frameAt(state.result, i)) };
  $('inspect-frame').value = String(i + 1);
  renderInspection();
}

// Why a line or a file could not be read, and where: the reason in words,
// and the line's text around the character in error.
function explainError(f) {
  const e = f.error || {};
  const text = t('explain-' + e.error, { line: number(f.line), column: number(e.column || 0), char: e.char,
    message: e.message, frame: number(f.frame) }) + (f.line > 0 ? t('explainSkipped') : '');
  const pieces = [paragraph(text)];
  const x = f.excerpt;
  if (x) {
    const label = paragraph(t('excerptLabel'));
    label.className = 'help';
    const pre = document.createElement('pre');
    pre.className = 'excerpt';
    const mark = document.createElement('mark');
    mark.textContent = x.char === ' ' ? '␣' : x.char;
    pre.append((x.cutBefore ? '…' : '') + x.before, mark, x.after + (x.cutAfter ? '…' : ''));
    pieces.push(label, pre);
  }
  return pieces;
}

function paragraph(text) {
  const p = document.createElement('p');
  p.textContent = text;
  return p;
}

function renderInspection() {
  const r = state.result;
  const table = $('codes');
  const body = table.tBodies[0];
  body.replaceChildren();
  const reason = $('inspect-reason');
  reason.hidden = true;
  table.hidden = false;
  table.caption.textContent = '';
  $('inspect-invalid').hidden = true;
  $('inspect-prev').disabled = true;
  $('inspect-next').disabled = true;
  if (!state.inspect || !r || state.inspect.frame >= r.frameCount) return;
  const { frame, skip } = state.inspect;
  const f = frameAt(r, frame);
  table.caption.textContent = t('inspectCaption', { n: frameLabel(f), width: r.width });
  if (f.status === 'error') {
    table.hidden = true;
    reason.replaceChildren(...explainError(f));
    reason.hidden = false;
    return;
  }
  if (f.bytes.length === 0) {
    table.hidden = true;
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

// Each line of integers becomes one frame, a line of hexadecimal text; the
// first line the core cannot read, or a value the width cannot hold, stops
// the encoding with its line, column and text, said as an error.
function encode() {
  const width = Number($('encode-width').value);
  const r = encodeText(state.core, $('values').value, width);
  state.encoded = null;
  if (r.error === 'no-values') {
    say('encode-status', 'encode-no-values', {}, 'error');
  } else if (r.error === 'out-of-range') {
    const [lo, hi] = RANGES[width];
    say('encode-status', 'encode-out-of-range', { line: r.line, frame: r.frame, index: r.index + 1, value: String(r.value),
      width: String(width), range: () => `${number(lo)} … ${number(hi)}` }, 'error');
  } else if (r.error) {
    say('encode-status', 'encode-' + r.error, { line: r.line, frame: r.frame, column: r.column, token: r.token,
      more: r.count > 1 ? { key: 'encodeMore', values: { n: r.count - 1 } } : '' }, 'error');
  } else {
    state.encoded = { width, frames: r.frames.map((f) => f.bytes) };
    const count = r.frames.reduce((n, f) => n + f.values.length, 0);
    const bytes = r.frames.reduce((n, f) => n + f.bytes.length, 0);
    say('encode-status', 'encodeDone', { frames: r.frames.length, count, bytes });
  }
  if (state.encoded) $('values').removeAttribute('aria-invalid');
  else $('values').setAttribute('aria-invalid', 'true');
  $('encoded').value = state.encoded ? state.encoded.frames.map(toHex).join('\n') : '';
  $('download-container').disabled = !state.encoded;
}

async function copyEncoded() {
  const text = $('encoded').value;
  if (!text) return;
  try {
    await navigator.clipboard.writeText(text);
    say('encode-status', 'copied');
  } catch {
    $('encoded').select();
    if (document.execCommand('copy')) say('encode-status', 'copied');
    else say('encode-status', 'copyFailed', {}, 'error');
  }
}

// Decodes the encoded frames through the input area; what the area held
// is kept, to be restored.
function decodeEncoded() {
  const text = $('encoded').value;
  if (!text) return;
  replaceInput({ text, held: null });
  $('width').value = $('encode-width').value;
  startDecode();
  $('input').focus();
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
    setStatus('downloadNone', {}, 'error');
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
  $('restore').addEventListener('click', restoreInput);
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
  $('frames-filter').addEventListener('change', () => {
    setFilter($('frames-filter').value);
    renderFrames();
  });
  $('bad-next').addEventListener('click', () => goToBad(1));
  $('bad-prev').addEventListener('click', () => goToBad(-1));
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
      if (state.plot) state.plot.setSize({ width: chartWidth(), height: CHART_HEIGHT });
    }, 150);
  });
}

async function start() {
  applyLanguage(initialLanguage());
  wire();
  $('decode').disabled = true;
  $('encode').disabled = true;
  setStatus('loading');
  try {
    state.module = await WebAssembly.compile(wasmBytes);
    state.core = new Core(await WebAssembly.instantiate(state.module, {}));
    startWorker();
  } catch (e) {
    setStatus('loadFailed', { message: String((e && e.message) || e) }, 'error');
    return;
  }
  $('decode').disabled = false;
  $('encode').disabled = false;
  setStatus(null);
  document.body.dataset.ready = 'true';
}

// What the page shows, for checks from outside (the end-to-end tests): the
// chart's data and, for each axis, the labels drawn, where (from the plot's
// edge, in CSS pixels), the room around them and the font they are drawn in.
window.deltaWorkbench = {
  chart: () => state.plot && {
    data: state.plot.data.map((a) => Array.from(a)),
    series: state.plot.series.map((s) => s.label),
    scale: { min: state.plot.scales.x.min, max: state.plot.scales.x.max },
    info: state.chartInfo,
    font: AXIS_FONT,
    width: state.plot.width,
    plot: { left: state.plot.bbox.left / uPlot.pxRatio, width: state.plot.bbox.width / uPlot.pxRatio },
    axes: state.plot.axes.map((a) => ({ side: a.side, label: a.label, labelSize: a.labelSize, size: a._size,
      tick: a.ticks.size, gap: a.gap, values: a._values, positions: a._splits.map((v) => state.plot.valToPos(v, a.scale)) })),
  },
  result: () => state.result && { width: state.result.width, frameCount: state.result.frameCount, summary: state.summary },
};

start();
