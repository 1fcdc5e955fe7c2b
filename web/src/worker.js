// The decoding thread: reads a whole input (a text of frames, or a binary
// file) with its own instance of the core and reports its progress, so the
// page stays responsive.
import { Core } from './core.js';
import { blobSource, decodeFile, decodeText, textSource, transferables } from './engine.js';

let coreReady = null;

self.onmessage = async (event) => {
  const msg = event.data;
  if (msg.type === 'init') {
    // The module comes compiled from the page: only instantiated here.
    coreReady = WebAssembly.instantiate(msg.module, {}).then((instance) => new Core(instance));
    return;
  }
  if (msg.type !== 'decode') return;
  try {
    if (!coreReady) throw new Error('core not loaded');
    const core = await coreReady;
    const source = msg.file ? blobSource(msg.file) : textSource(msg.text);
    const onProgress = (done, total) => self.postMessage({ type: 'progress', id: msg.id, done, total });
    const result = msg.binary ? await decodeFile(core, source, msg.width, onProgress)
      : await decodeText(core, source, msg.width, onProgress);
    self.postMessage({ type: 'result', id: msg.id, result }, transferables(result));
  } catch (e) {
    self.postMessage({ type: 'failure', id: msg.id, message: String((e && e.message) || e) });
  }
};
