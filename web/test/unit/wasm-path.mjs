// Where the tests find the built module: DELTA_WASM, or the build folder.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { loadCore } from '../../src/core.js';

const here = path.dirname(fileURLToPath(import.meta.url));
export const wasmPath = process.env.DELTA_WASM || path.resolve(here, '../../../build-web/delta.wasm');

export function coreFromBuild() {
  return loadCore(readFileSync(wasmPath));
}
