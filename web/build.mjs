// Builds the static page: the core to WebAssembly (wasm/build.sh), the worker
// and the page scripts as classic scripts (they must run from file://, where
// modules and separate worker files are refused), the module embedded in the
// page script, and the HTML and styles beside them.
//
// Usage: node build.mjs [output folder]   (default: ../build-web/site)
import { build } from 'esbuild';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.argv[2] || path.join(here, '../build-web/site'));
const wasm = path.join(path.dirname(site), 'delta.wasm');

execFileSync('bash', [path.join(here, 'wasm/build.sh'), wasm], { stdio: 'inherit' });

const common = { bundle: true, format: 'iife', target: 'es2022', minify: true, write: false, logLevel: 'warning' };
const worker = await build({ ...common, entryPoints: [path.join(here, 'src/worker.js')] });
const workerSource = worker.outputFiles[0].text;

// The module's bytes and the worker's source, imported by the page script.
const virtual = {
  name: 'virtual',
  setup(b) {
    b.onResolve({ filter: /^virtual:/ }, (args) => ({ path: args.path, namespace: 'virtual' }));
    b.onLoad({ filter: /.*/, namespace: 'virtual' }, (args) => {
      if (args.path === 'virtual:wasm') return { contents: readFileSync(wasm), loader: 'binary' };
      if (args.path === 'virtual:worker') return { contents: workerSource, loader: 'text' };
      return null;
    });
  },
};
const app = await build({ ...common, entryPoints: [path.join(here, 'src/app.js')], plugins: [virtual] });

rmSync(site, { recursive: true, force: true });
mkdirSync(site, { recursive: true });
writeFileSync(path.join(site, 'app.js'), app.outputFiles[0].text);
const html = readFileSync(path.join(here, 'index.html'), 'utf8').replace('<!--scripts-->', '<script src="app.js"></script>');
writeFileSync(path.join(site, 'index.html'), html);
copyFileSync(path.join(here, 'src/style.css'), path.join(site, 'style.css'));
const uplot = path.join(here, 'node_modules/uplot');
copyFileSync(path.join(uplot, 'dist/uPlot.min.css'), path.join(site, 'uPlot.min.css'));
copyFileSync(path.join(uplot, 'LICENSE'), path.join(site, 'uPlot-LICENSE.txt'));
console.log(`site: ${site} (app.js ${readFileSync(path.join(site, 'app.js')).length} bytes)`);
