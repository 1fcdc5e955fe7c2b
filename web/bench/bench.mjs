// Decoding rate of the WebAssembly core against the native core, in one run,
// on a long quiet stream (steps mostly 0 and ±1) at 8, 16 and 32 bits.
// Both decode the same bytes with the same calls (the page's stream decoder,
// delta::frame::StreamDecoder, up to 2^20 samples a call, then Finish); the
// native program is built here with g++ -O2 from the same headers. Prints the rates and their ratio, from the fastest of REPS
// decodes each (the machine is shared: the fastest run is the least disturbed).
//
// Usage: node bench/bench.mjs [samples (default 8000000)] [reps (default 15)]
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadCore } from '../src/core.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const out = path.join(root, 'build-web/bench');
const count = Number(process.argv[2] || 8_000_000);
const reps = Number(process.argv[3] || 15);
mkdirSync(out, { recursive: true });

const wasmPath = path.join(root, 'build-web/delta.wasm');
execFileSync('bash', [path.join(here, '../wasm/build.sh'), wasmPath], { stdio: 'inherit' });
const native = path.join(out, 'native_decode');
execFileSync('g++', ['-std=c++20', '-O2', '-Wall', '-Wextra', '-Wpedantic', '-I', path.join(root, 'codec/include'),
  '-I', path.join(root, 'frame/include'), path.join(here, 'native_decode.cpp'), '-o', native], { stdio: 'inherit' });

const core = await loadCore(readFileSync(wasmPath));
const x = core.x;

// A quiet series: a slow random walk, mostly steps of 0 and ±1 (fixed seed).
function quiet(n, width) {
  let s = 2024;
  const rand = () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32);
  const [lo, hi] = width === 8 ? [0, 255] : width === 16 ? [-32768, 32767] : [-(2 ** 31), 2 ** 31 - 1];
  const values = new Array(n);
  let v = width === 8 ? 128 : 0;
  for (let i = 0; i < n; i++) {
    const r = rand();
    v = Math.min(hi, Math.max(lo, v + (r < 0.6 ? 0 : r < 0.8 ? 1 : r < 0.98 ? -1 : Math.round((rand() - 0.5) * 8))));
    values[i] = v;
  }
  return values;
}

// The module's own calls on bytes already in its memory: the core's rate.
function wasmRate(bytes, width) {
  const chunk = 1 << 20;
  const size = { 8: 1, 16: 2, 32: 4 }[width];
  const resultAt = (bytes.length + 7) & ~7;
  const samplesAt = resultAt + 32;
  const base = x.web_scratch(samplesAt + chunk * size);
  new Uint8Array(x.memory.buffer).set(bytes, base);
  const u64 = new BigUint64Array(x.memory.buffer);
  const field = (i) => Number(u64[((base + resultAt) >>> 3) + i]);
  const times = [];
  let samples = 0;
  // One decode first, unmeasured: the engine compiles the module's hot
  // functions again with its optimising tier once they run.
  for (let rep = -1; rep < reps; rep++) {
    const start = process.hrtime.bigint();
    x.web_stream_begin(width);
    let pos = 0;
    for (;;) {
      const step = x.web_stream_decode(base + samplesAt, chunk, base + pos, bytes.length - pos, base + resultAt);
      pos += field(1);
      if (step !== 0) break;
    }
    const outcome = x.web_stream_finish(base + resultAt);
    samples = field(0);
    if (rep >= 0) times.push(Number(process.hrtime.bigint() - start) / 1e9);
    if (outcome !== 0) throw new Error(`the stream did not end whole (outcome ${outcome})`);
  }
  return { samples, seconds: Math.min(...times) };
}

console.log(`quiet stream, ${count} samples, fastest of ${reps} decodes (Msamples/s; MB/s of encoded input)`);
console.log('| width | bytes | native Msamples/s | native MB/s | wasm Msamples/s | wasm MB/s | native / wasm |');
console.log('|---|---:|---:|---:|---:|---:|---:|');
for (const width of [8, 16, 32]) {
  const values = quiet(count, width);
  const encoded = core.encode(values, width);
  const file = path.join(out, `quiet${width}.bin`);
  writeFileSync(file, encoded.bytes);
  const [nSamples, nSeconds] = execFileSync(native, [file, String(width), String(reps)], { encoding: 'utf8' })
    .trim().split(' ').map(Number);
  const w = wasmRate(encoded.bytes, width);
  if (nSamples !== count || w.samples !== count) throw new Error(`decoded ${nSamples} / ${w.samples} of ${count} samples`);
  const mb = encoded.bytes.length / 1e6;
  const nRate = count / nSeconds / 1e6;
  const wRate = count / w.seconds / 1e6;
  console.log(`| ${width} | ${encoded.bytes.length} | ${nRate.toFixed(0)} | ${(mb / nSeconds).toFixed(0)} | `
    + `${wRate.toFixed(0)} | ${(mb / w.seconds).toFixed(0)} | ${(nRate / wRate).toFixed(2)} |`);
}
