// connect(): the plug-in's object where it is on the page, else the
// extension's; every way the extension path fails settles with its code.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { WebATMError, connect } from '../../pagelib/webatm.js';
import { FakeExtension, FakeWindow, ORIGIN, connected, hello, outcomeOf } from './fake_extension.mjs';

// A page with the fake extension set up to answer `open` so; connect()'s outcome.
async function connectWhenOpenGets(reply) {
  const win = new FakeWindow();
  const extension = new FakeExtension(win);
  extension.open = () => reply;
  return { extension, outcome: await outcomeOf(connect({ window: win })) };
}

const OPEN_FAILURES = [
  { why: 'the host is not installed', reply: { kind: 'failed', error: { code: 'host-missing', message: 'not installed (x)' } },
    code: 'host-missing', message: 'not installed (x)' },
  { why: 'the host does not allow the extension', reply: { kind: 'failed', error: { code: 'host-forbidden', message: 'forbidden (x)' } },
    code: 'host-forbidden', message: 'forbidden (x)' },
  { why: 'the background does not serve the page', reply: { kind: 'failed', error: { code: 'no-card-service', message: 'serves only https pages of a.example' } },
    code: 'no-card-service', message: 'serves only https pages of a.example' },
  { why: 'the host did not answer the hello', reply: { kind: 'failed', error: { code: 'protocol', message: 'no hello' } },
    code: 'protocol', message: 'no hello' },
  { why: 'the host ended before its hello', reply: { kind: 'failed', error: { code: 'host-ended', message: 'ended (x)' } },
    code: 'host-ended', message: 'ended (x)' },
  { why: 'the extension fails with a code the library does not know', reply: { kind: 'failed', error: { code: 'busy', message: 'odd' } },
    code: 'host-ended', message: 'odd' },
  { why: 'the extension fails without saying why', reply: { kind: 'failed' },
    code: 'host-ended', message: 'the card service ended' },
  { why: 'the content script\'s port closed', reply: { kind: 'ended', error: { code: 'host-ended', message: 'the browser extension was stopped' } },
    code: 'host-ended', message: 'the browser extension was stopped' },
  { why: 'the host speaks another protocol', reply: { kind: 'opened', hello: hello({ protocol: 2 }) },
    code: 'protocol', message: 'the card service speaks protocol 2, not 1' },
  { why: 'the opening has no hello', reply: { kind: 'opened' },
    code: 'protocol', message: 'the card service speaks protocol undefined, not 1' },
];

for (const { why, reply, code, message } of OPEN_FAILURES) {
  test(`connect() rejects with ${code} when ${why}`, async () => {
    const { outcome } = await connectWhenOpenGets(reply);
    assert.notEqual(outcome, 'pending', 'connect() has not settled');
    assert.ok(outcome.error instanceof WebATMError, String(outcome.error));
    assert.equal(outcome.error.code, code);
    assert.equal(outcome.error.message, message);
  });
}

test('connect() without a window to post to: no-card-service', async () => {
  for (const win of [undefined, {}]) {
    await assert.rejects(connect({ window: win }), { name: 'WebATMError', code: 'no-card-service' });
  }
});

// The ping's wait on virtual time: the default and the option.
for (const { options, waits } of [{ options: {}, waits: 1000 }, { options: { extensionTimeout: 5000 }, waits: 5000 },
                                  { options: { extensionTimeout: 10 }, waits: 10 }]) {
  test(`no extension answers: no-card-service after ${waits} ms`, async (t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    const win = new FakeWindow();
    const extension = new FakeExtension(win);
    extension.answersPong = false;
    const connecting = connect({ window: win, ...options });
    const outcome = outcomeOf(connecting);
    t.mock.timers.tick(waits - 1);
    assert.equal(await outcome, 'pending', `settled before ${waits} ms`);
    t.mock.timers.tick(1);
    await assert.rejects(connecting, { name: 'WebATMError', code: 'no-card-service', message: /did not answer/ });
    assert.deepEqual(extension.heard, ['ping']);
  });
}

test('only the extension in this very window answers: a pong from a frame or another origin is none', async () => {
  const win = new FakeWindow();
  const extension = new FakeExtension(win);
  extension.answersPong = false;
  const connecting = connect({ window: win, extensionTimeout: 50 });
  const pong = { tag: 'webatm-extension', v: 1, kind: 'pong' };
  win.deliver(pong, { other: 'window' }, ORIGIN);
  win.deliver(pong, win, 'https://elsewhere.example');
  win.deliver({ ...pong, v: 2 }, win, ORIGIN);
  await assert.rejects(connecting, { code: 'no-card-service' });
});

test('connect() over the extension: its path, version and allowed; once per window', async () => {
  const { win, extension, atm } = await connected((fake) => {
    fake.open = () => ({ kind: 'opened', hello: hello({ version: '9.8.7' }) });
  });
  assert.equal(atm.path, 'extension');
  assert.equal(atm.version, '9.8.7');
  assert.equal(atm.allowed, true);
  assert.equal(await connect({ window: win }), atm);
  assert.deepEqual(extension.heard, ['ping', 'open']);
});

// The plug-in's object, as the browser gives it: its methods answer at once.
function pluginElement(allowed = true) {
  const element = { ConnectReader: () => (allowed ? 0 : 1016), money: '' };
  Object.defineProperty(element, 'uiSW12', { get() { if (!allowed) throw new Error('refused'); return 0; } });
  return element;
}

function pageWith(elements) {
  const win = new FakeWindow();
  const extension = new FakeExtension(win);
  win.document = { querySelector: (selector) => elements[selector] ?? null };
  return { win, extension };
}

const PLUGIN_SELECTOR = 'embed[type="application/qelt-webatm-plugin"], object[type="application/qelt-webatm-plugin"]';

test('connect() takes the plug-in where it is on the page, and never asks the extension', async () => {
  for (const allowed of [true, false]) {
    const { win, extension } = pageWith({ [PLUGIN_SELECTOR]: pluginElement(allowed) });
    const atm = await connect({ window: win });
    assert.equal(atm.path, 'plugin');
    assert.equal(atm.allowed, allowed);
    assert.equal(await atm.ConnectReader(), allowed ? 0 : 1016);
    assert.deepEqual(extension.heard, []);
  }
});

test('options.plugin names the element; an element without the plug-in loaded is none', async () => {
  const { win } = pageWith({ '#atm': pluginElement(), [PLUGIN_SELECTOR]: {} });
  assert.equal((await connect({ window: win, plugin: '#atm' })).path, 'plugin');
  assert.equal((await connect({ window: win, plugin: pluginElement() })).path, 'plugin');
  assert.equal((await connect({ window: win })).path, 'extension');
});

// Chromium's port from the page to the extension's worker, faked: the
// worker serves it ('serve'), refuses it ('refuse': `failed`, then closed),
// or the browser closes it unanswered ('unanswered').
function fakeRuntime(worker) {
  const runtime = { ports: [], lastError: undefined };
  runtime.connect = (id, options) => {
    const listeners = { message: [], disconnect: [] };
    const port = { id, name: options.name, sent: [], disconnected: false,
      onMessage: { addListener: (listener) => listeners.message.push(listener) },
      onDisconnect: { addListener: (listener) => listeners.disconnect.push(listener) },
      disconnect() { port.disconnected = true; },
      postMessage(message) {
        port.sent.push(structuredClone(message));
        setImmediate(() => {
          if (worker === 'unanswered') listeners.disconnect.forEach((listener) => listener());
          else if (worker === 'refuse') {
            listeners.message.forEach((listener) => listener({ kind: 'failed', error: { code: 'no-card-service', message: 'top frame only' } }));
            listeners.disconnect.forEach((listener) => listener());
          } else if (message.kind === 'open') listeners.message.forEach((listener) => listener({ kind: 'opened', hello: hello() }));
          else listeners.message.forEach((listener) => listener({ kind: 'answer', answer: { type: 'call', id: message.request.id, ok: true, result: 0 } }));
        });
      } };
    runtime.ports.push(port);
    return port;
  };
  return runtime;
}

test('the route: the page\'s own port where the content script names the extension and the worker answers on it', async (t) => {
  const cases = [
    { worker: 'serve', named: true, route: 'direct', throughContentScript: ['ping'] },
    { worker: 'unanswered', named: true, route: 'content-script', throughContentScript: ['ping', 'open'] },
    { worker: 'serve', named: false, route: 'content-script', throughContentScript: ['ping', 'open'] },
    { worker: 'refuse', named: true, code: 'no-card-service', throughContentScript: ['ping'] },
  ];
  for (const { worker, named, route, code, throughContentScript } of cases) {
    await t.test(`worker ${worker}, extension ${named ? 'named' : 'not named'}`, async () => {
      const win = new FakeWindow();
      win.chrome = { runtime: fakeRuntime(worker) };
      const extension = new FakeExtension(win);
      if (named) extension.pongFields = { extension: 'abcdefghijklmnopabcdefghijklmnop' };
      const outcome = await connect({ window: win }).then((atm) => atm, (error) => error);
      assert.deepEqual(extension.heard, throughContentScript);
      assert.equal(win.chrome.runtime.ports.length, named ? 1 : 0);
      if (code) {
        assert.equal(outcome.code, code, String(outcome));
        return;
      }
      assert.equal(outcome.route, route, String(outcome));
      if (named) assert.equal(win.chrome.runtime.ports[0].id, 'abcdefghijklmnopabcdefghijklmnop');
    });
  }
});

test('on the direct route the page\'s port closes at pagehide, and the next call opens a new one', async () => {
  const win = new FakeWindow();
  win.chrome = { runtime: fakeRuntime('serve') };
  const extension = new FakeExtension(win);
  extension.pongFields = { extension: 'abcdefghijklmnopabcdefghijklmnop' };
  const atm = await connect({ window: win });
  assert.equal(await atm.ConnectReader(), 0);
  const [first] = win.chrome.runtime.ports;
  assert.deepEqual(first.sent.map((message) => message.kind), ['open', 'request']);
  win.hide();
  assert.equal(first.disconnected, true);
  assert.equal(await atm.ConnectReader(), 0);
  assert.equal(win.chrome.runtime.ports.length, 2);
  assert.deepEqual(win.chrome.runtime.ports[1].sent.map((message) => message.kind), ['open', 'request']);
  assert.deepEqual(extension.heard, ['ping'], 'nothing went through the content script');
});
