// The content script: the bridge between the bank's page (webatm.js) and
// the extension's background. The manifest puts it only into the top frame
// of https pages of the allowed host. It takes only messages that this very
// window posted to itself (never one from a frame or another window) and
// passes on only the fields the background reads; one port to the
// background per page, which the background turns into one native host.
(() => {
  const api = globalThis.browser ?? globalThis.chrome;
  const PAGE_TAG = 'webatm-page';
  const EXTENSION_TAG = 'webatm-extension';
  const PROTOCOL = 1;
  if (window.top !== window || location.protocol !== 'https:') return;

  let port = null;
  // Where the browser lets the page reach the worker itself, the page
  // learns our id from us, never from anything a page could post.
  const direct = api.runtime.getManifest().externally_connectable ? { extension: api.runtime.id } : {};

  // Firefox hands the page only objects cloned into its own scope.
  function toPage(message) {
    const data = { tag: EXTENSION_TAG, v: PROTOCOL, ...message };
    window.postMessage(typeof cloneInto === 'function' ? cloneInto(data, window) : data, location.origin);
  }

  function background() {
    if (port) return port;
    port = api.runtime.connect({ name: 'webatm' });
    port.onMessage.addListener((message) => toPage(message));
    port.onDisconnect.addListener(() => {
      port = null;
      toPage({ kind: 'ended', error: { code: 'host-ended', message: 'the browser extension was stopped' } });
    });
    return port;
  }

  // A page that goes away lets the card go: Firefox keeps a page left by a
  // link, a typed address or Back in its back-forward cache with its port
  // open, and the host would live on, holding the card. Shown again, the
  // page's next request opens a new port.
  window.addEventListener('pagehide', () => {
    if (!port) return;
    port.disconnect();
    port = null;
  });

  window.addEventListener('message', (event) => {
    if (event.source !== window || event.origin !== location.origin) return;
    const data = event.data;
    if (!data || data.tag !== PAGE_TAG || data.v !== PROTOCOL) return;
    switch (data.kind) {
      case 'ping': toPage({ kind: 'pong', ...direct }); break;
      case 'open': background().postMessage({ kind: 'open' }); break;
      case 'request': background().postMessage({ kind: 'request', request: JSON.parse(JSON.stringify(data.request ?? null)) }); break;
      case 'close': if (port) { port.disconnect(); port = null; } break;
      default: break;
    }
  });
})();
