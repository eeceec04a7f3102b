// The worker's hop as ours makes it: one native host per page port, each
// page message to the host and each answer back to the page, from the
// content script's port or (Chromium) the page's own.
const api = globalThis.browser ?? globalThis.chrome;

function relay(page) {
  const host = api.runtime.connectNative('webatm_bench.echo');
  host.onMessage.addListener((answer) => page.postMessage({ answer }));
  host.onDisconnect.addListener(() => { void api.runtime.lastError; page.disconnect(); });
  page.onMessage.addListener((message) => host.postMessage(message.request));
  page.onDisconnect.addListener(() => host.disconnect());
}

api.runtime.onConnect.addListener(relay);
if (api.runtime.onConnectExternal) api.runtime.onConnectExternal.addListener(relay);
