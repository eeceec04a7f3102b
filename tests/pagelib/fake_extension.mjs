// A page's window and the browser extension, faked for the page library:
// the window delivers each posted message a turn later, as browsers do
// (structured clone, source and origin), and the fake extension answers the
// library's page channel as the content script and background do, over a
// host that keeps what it is told. A test changes its answers where it
// shows a rule.
import { PROPERTY_TYPES, connect } from '../../pagelib/webatm.js';

export const ORIGIN = 'https://webatm.bank.example';
const PAGE_TAG = 'webatm-page';
const EXTENSION_TAG = 'webatm-extension';

// Lets every message already posted (and what each answer posts) arrive.
export async function flush() {
  for (let i = 0; i < 20; i += 1) await new Promise((resolve) => setImmediate(resolve));
}

export class FakeWindow {
  #listeners = new Set();
  #pageHideListeners = new Set();

  constructor(origin = ORIGIN) {
    this.location = { origin };
  }

  addEventListener(type, listener) {
    if (type === 'message') this.#listeners.add(listener);
    if (type === 'pagehide') this.#pageHideListeners.add(listener);
  }

  // The page going away (into the back-forward cache, say): pagehide, at once.
  hide() {
    for (const listener of this.#pageHideListeners) listener({ type: 'pagehide', persisted: true });
  }

  postMessage(data, targetOrigin) {
    if (targetOrigin !== this.location.origin) throw new Error(`posted to ${targetOrigin}, not the page's own origin`);
    this.deliver(data, this, this.location.origin);
  }

  // A message as this window's listeners get it, from any source.
  deliver(data, source, origin) {
    const event = { data: structuredClone(data), source, origin };
    setImmediate(() => { for (const listener of this.#listeners) listener(event); });
  }
}

// Every property at a fresh host's value.
export function freshProperties() {
  return Object.fromEntries(Object.entries(PROPERTY_TYPES).map(([name, type]) => [name, type === 'text' ? '' : 0]));
}

export function hello(fields = {}) {
  return { type: 'hello', id: 0, ok: true, protocol: 1, version: '1.0.0', allowed: true,
           properties: freshProperties(), ...fields };
}

export class FakeExtension {
  // What the extension saw of the page: kinds in order, and the requests.
  heard = [];
  requests = [];
  // open(count) gives the answer to the count-th open (undefined: none);
  // respond(request) the answer to a request (undefined: held until answer()).
  open = () => ({ kind: 'opened', hello: hello() });
  respond = (request) => this.hostAnswer(request);
  answersPong = true;
  pongFields = {};
  #window;
  #opens = 0;
  #state = freshProperties();

  constructor(win) {
    this.#window = win;
    win.addEventListener('message', (event) => {
      const data = event.data;
      if (event.source !== win || !data || data.tag !== PAGE_TAG || data.v !== 1) return;
      this.heard.push(data.kind);
      if (data.kind === 'ping' && this.answersPong) this.post({ kind: 'pong', ...this.pongFields });
      if (data.kind === 'open') {
        this.#opens += 1;
        this.#state = freshProperties();
        const reply = this.open(this.#opens);
        if (reply) this.post(reply);
      }
      if (data.kind === 'request') {
        this.requests.push(data.request);
        const answer = this.respond(data.request);
        if (answer) this.answer(answer);
      }
    });
  }

  get opens() { return this.#opens; }

  post(message) {
    this.#window.deliver({ tag: EXTENSION_TAG, v: 1, ...message }, this.#window, this.#window.location.origin);
  }

  answer(answer) { this.post({ kind: 'answer', answer }); }

  // The host's answer: it stores what is set, reads it back, and each
  // method gives 0 with what the test put in `changes`.
  changes = {};
  hostAnswer(request) {
    const { id, type } = request;
    if (type === 'set') {
      this.#state[request.name] = request.value;
      return { type, id, ok: true, changed: { [request.name]: request.value } };
    }
    if (type === 'get') return { type, id, ok: true, value: this.#state[request.name] };
    Object.assign(this.#state, this.changes);
    return { type, id, ok: true, result: 0, changed: { ...this.changes } };
  }
}

// A page with the fake extension, connected: { win, extension, atm }.
export async function connected(setUp = () => {}, options = {}) {
  const win = new FakeWindow();
  const extension = new FakeExtension(win);
  setUp(extension);
  const atm = await connect({ window: win, ...options });
  return { win, extension, atm };
}

// Resolves to the promise's outcome after flush(): a value, an error, or 'pending'.
export async function outcomeOf(promise) {
  let outcome = 'pending';
  promise.then((value) => { outcome = { value }; }, (error) => { outcome = { error }; });
  await flush();
  return outcome;
}
