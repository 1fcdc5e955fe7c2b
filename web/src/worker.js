// The decoding thread: decodes a whole text of frames with its own instance
// of the core and reports its progress, so the page stays responsive.
import { Core } from './core.js';
import { decodeText, transferables } from './engine.js';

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
    const text = msg.file ? await msg.file.text() : msg.text;
    const result = decodeText(core, text, msg.width, (done, total) =>
      self.postMessage({ type: 'progress', id: msg.id, done, total }));
    self.postMessage({ type: 'result', id: msg.id, result }, transferables(result));
  } catch (e) {
    self.postMessage({ type: 'failure', id: msg.id, message: String((e && e.message) || e) });
  }
};
