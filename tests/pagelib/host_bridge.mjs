// The page library over the real native host, without a browser: a fake
// window (fake_extension.mjs) whose extension is a bridge to webatm-host
// started here, speaking its framing over pipes. The test may ask the host
// itself (get) past the library, for the truth of what it holds.
import { spawn } from 'node:child_process';
import { connect } from '../../pagelib/webatm.js';
import { FakeWindow, ORIGIN } from './fake_extension.mjs';

const PAGE_TAG = 'webatm-page';
const EXTENSION_TAG = 'webatm-extension';
// Ids the library never uses, for the test's own requests.
const OWN_IDS = 1_000_000_000;

function frame(message) {
  const body = Buffer.from(JSON.stringify(message), 'utf8');
  const head = Buffer.alloc(4);
  head.writeUInt32LE(body.length);
  return Buffer.concat([head, body]);
}

class HostProcess {
  #child;
  #buffer = Buffer.alloc(0);
  #listeners = new Set();

  constructor(path) {
    this.#child = spawn(path, [], { stdio: ['pipe', 'pipe', 'ignore'], env: { ...process.env, WEBATM_TOOLKIT: 'headless' } });
    this.#child.stdout.on('data', (chunk) => {
      this.#buffer = Buffer.concat([this.#buffer, chunk]);
      while (this.#buffer.length >= 4 && this.#buffer.length >= 4 + this.#buffer.readUInt32LE(0)) {
        const length = this.#buffer.readUInt32LE(0);
        const message = JSON.parse(this.#buffer.subarray(4, 4 + length).toString('utf8'));
        this.#buffer = this.#buffer.subarray(4 + length);
        for (const listener of this.#listeners) listener(message);
      }
    });
  }

  send(message) { this.#child.stdin.write(frame(message)); }
  listen(listener) { this.#listeners.add(listener); }
  end() { this.#child.stdin.end(); }
}

// { atm, hostValue(name), close() }: the library connected through the bridge.
export async function connectedToHost(hostPath) {
  const win = new FakeWindow();
  const host = new HostProcess(hostPath);
  const post = (message) => win.deliver({ tag: EXTENSION_TAG, v: 1, ...message }, win, ORIGIN);
  let helloed = false;
  const waiting = new Map();
  let nextOwnId = OWN_IDS;
  host.listen((message) => {
    if (!helloed) {
      helloed = true;
      post({ kind: 'opened', hello: message });
    } else if (waiting.has(message.id)) {
      waiting.get(message.id)(message);
      waiting.delete(message.id);
    } else {
      post({ kind: 'answer', answer: message });
    }
  });
  win.addEventListener('message', (event) => {
    const data = event.data;
    if (event.source !== win || !data || data.tag !== PAGE_TAG) return;
    if (data.kind === 'ping') post({ kind: 'pong' });
    if (data.kind === 'open') host.send({ type: 'hello', id: 0, protocol: 1, origin: ORIGIN });
    if (data.kind === 'request') host.send(data.request);
  });
  const atm = await connect({ window: win });
  return {
    atm,
    hostValue: (name) => new Promise((resolve) => {
      const id = nextOwnId++;
      waiting.set(id, (answer) => resolve(answer.value));
      host.send({ type: 'get', id, name });
    }),
    close: () => host.end(),
  };
}
