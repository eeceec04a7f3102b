// The content script's hop as ours makes it: page messages to one port to
// the worker, and the worker's answers back to the page.
(() => {
  const api = globalThis.browser ?? globalThis.chrome;
  let port = null;
  window.addEventListener('message', (event) => {
    if (event.source !== window || !event.data || event.data.tag !== 'echo-page') return;
    if (!port) {
      port = api.runtime.connect({ name: 'echo' });
      port.onMessage.addListener((message) => {
        const data = { tag: 'echo-extension', ...message };
        window.postMessage(typeof cloneInto === 'function' ? cloneInto(data, window) : data, location.origin);
      });
    }
    port.postMessage({ request: JSON.parse(JSON.stringify(event.data.request)) });
  });
})();
