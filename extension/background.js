// The extension's background: for each page's port from the content script
// it starts one native host, says hello with the page's origin as the
// browser reports it (never a value from the page), and relays the page's
// requests and the host's answers. In Chromium-family browsers the page's
// port comes straight from the page (externally_connectable), one hop fewer;
// elsewhere from the content script. Closing or leaving the page closes the
// port and so ends the host. Ports of other extensions are closed
// unanswered; a page's port from a frame or from a page other than an https
// one of the allowed host is answered `failed` and closed, so that the
// page's connect() settles.
// WEBATM_CONFIG comes from config.js (a build setting).
if (typeof WEBATM_CONFIG === 'undefined') importScripts('config.js');

const api = globalThis.browser ?? globalThis.chrome;
const PROTOCOL = 1;
const HELLO_ID = 0;
const PAGE_REQUEST_TYPES = new Set(['get', 'set', 'call', 'watch']);

// The origin the browser gives for the sending page: sender.origin where
// the browser has it (Chromium), else that of sender.url (Firefox).
function senderOrigin(sender) {
  if (typeof sender.origin === 'string' && sender.origin !== 'null') return sender.origin;
  try {
    return new URL(sender.url).origin;
  } catch {
    return null;
  }
}

function isOurContentScript(port) {
  return port.name === 'webatm' && port.sender && port.sender.id === api.runtime.id;
}

// Why our content script's port is not one we serve, or null. A URL's host
// name is lower case, and so is the build's setting.
function pageRefusal(sender) {
  if (!sender.tab || sender.frameId !== 0)
    return 'the browser extension serves only the top frame of a tab';
  const origin = senderOrigin(sender);
  const url = origin ? new URL(origin) : null;
  if (!url || url.protocol !== 'https:' || !WEBATM_CONFIG.allowedHosts.includes(url.hostname))
    return `the browser extension serves only https pages of ${WEBATM_CONFIG.allowedHosts.join(', ')}, not ${origin}`;
  return null;
}

// The browser's reason for a host port that closed, sorted for the page.
function hostEndReason(port, hadHello) {
  const message = (port.error && port.error.message) ||
                  (api.runtime.lastError && api.runtime.lastError.message) || '';
  if (/not found/i.test(message))
    return { code: 'host-missing', message: `the card service ${WEBATM_CONFIG.nativeHost} is not installed (${message})` };
  // Firefox says this also of a host whose manifest does not allow us.
  if (/no such native application/i.test(message))
    return { code: 'host-missing', message: `the card service ${WEBATM_CONFIG.nativeHost} is not installed, or it does not allow this extension (${message})` };
  if (/forbidden|does not have permission/i.test(message))
    return { code: 'host-forbidden', message: `the card service ${WEBATM_CONFIG.nativeHost} does not allow this extension (${message})` };
  return { code: 'host-ended', message: hadHello ? `the card service ended${message ? ` (${message})` : ''}`
                                                 : `the card service ended before it answered${message ? ` (${message})` : ''}` };
}

// A page request as the host takes it: only the known fields, and no hello
// (that is the extension's alone).
function hostRequest(request) {
  if (!request || typeof request !== 'object' || !PAGE_REQUEST_TYPES.has(request.type)) return null;
  if (!Number.isSafeInteger(request.id) || request.id <= HELLO_ID) return null;
  const out = { type: request.type, id: request.id };
  if (request.type === 'call') out.method = request.method;
  else if (request.type !== 'watch') out.name = request.name;
  if (request.type === 'set') out.value = request.value;
  return out;
}

class PageRelay {
  #page;
  #origin;
  #host = null;
  #helloAnswered = false;

  constructor(page) {
    this.#page = page;
    this.#origin = senderOrigin(page.sender);
    page.onMessage.addListener((message) => this.#fromPage(message));
    page.onDisconnect.addListener(() => this.#endHost());
  }

  #fromPage(message) {
    if (!message || typeof message !== 'object') return;
    if (message.kind === 'open') this.#open();
    else if (message.kind === 'request') this.#relay(message.request);
  }

  #open() {
    if (this.#host) this.#endHost();
    const host = api.runtime.connectNative(WEBATM_CONFIG.nativeHost);
    this.#host = host;
    this.#helloAnswered = false;
    host.onMessage.addListener((answer) => { if (this.#host === host) this.#fromHost(answer); });
    host.onDisconnect.addListener(() => { if (this.#host === host) this.#hostEnded(host); });
    host.postMessage({ type: 'hello', id: HELLO_ID, protocol: PROTOCOL, origin: this.#origin });
  }

  #relay(request) {
    const checked = hostRequest(request);
    if (!checked) {
      const id = request && Number.isSafeInteger(request.id) ? request.id : null;
      this.#page.postMessage({ kind: 'answer', answer: { type: 'error', id, ok: false,
        error: { code: 'bad-field', message: 'the extension passes on only get, set, call and watch requests with an id' } } });
      return;
    }
    if (!this.#host || !this.#helloAnswered) {
      this.#page.postMessage({ kind: 'ended', error: { code: 'host-ended', message: 'no card service is running for this page' } });
      return;
    }
    this.#host.postMessage(checked);
  }

  #fromHost(answer) {
    if (this.#helloAnswered) {
      this.#page.postMessage({ kind: 'answer', answer });
      return;
    }
    if (!answer || answer.type !== 'hello' || answer.id !== HELLO_ID || answer.ok !== true) {
      this.#page.postMessage({ kind: 'failed', error: { code: 'protocol', message: 'the card service did not answer the hello' } });
      this.#endHost();
      return;
    }
    this.#helloAnswered = true;
    this.#page.postMessage({ kind: 'opened', hello: answer });
  }

  #hostEnded(host) {
    const reason = hostEndReason(host, this.#helloAnswered);
    this.#page.postMessage({ kind: this.#helloAnswered ? 'ended' : 'failed', error: reason });
    this.#host = null;
  }

  #endHost() {
    if (!this.#host) return;
    const host = this.#host;
    this.#host = null;
    host.disconnect();
  }
}

// A page's port, from our content script or (Chromium, externally_connectable)
// from the page itself: the same checks of what the browser reports of its
// sender, then one relay and one host for it.
function servePage(port) {
  const refusal = pageRefusal(port.sender);
  if (refusal) {
    port.postMessage({ kind: 'failed', error: { code: 'no-card-service', message: refusal } });
    port.disconnect();
    return;
  }
  new PageRelay(port);
}

api.runtime.onConnect.addListener((port) => {
  if (!isOurContentScript(port)) {
    port.disconnect();
    return;
  }
  servePage(port);
});

// A page's own port has no extension id; another extension's has its own.
if (api.runtime.onConnectExternal) {
  api.runtime.onConnectExternal.addListener((port) => {
    if (port.name !== 'webatm' || !port.sender || port.sender.id !== undefined) {
      port.disconnect();
      return;
    }
    servePage(port);
  });
}
