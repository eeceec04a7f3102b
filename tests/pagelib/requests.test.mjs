// The extension path's requests: writes in order, the mirror from the
// host's answers, one call at a time, the value checks, the refusals and
// settle().
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { connect } from '../../pagelib/webatm.js';
import { FakeExtension, FakeWindow, connected, flush, hello, outcomeOf } from './fake_extension.mjs';

// The fake extension holds every answer until the test gives it.
function holdingAnswers(extension) {
  extension.respond = () => undefined;
}

test('writes go out in the order made; reads give the stored form at once, as over the plug-in', async () => {
  const { extension, atm } = await connected((fake) => {
    fake.respond = (request) => {
      const answer = fake.hostAnswer(request);
      if (request.name === 'money') answer.changed = { money: '00000000001000' };
      return answer;
    };
  });
  atm.money = '1000';
  atm.bPq = 16;
  atm.Pin = '123456';
  assert.equal(atm.money, '00000000001000', 'the stored form before the answer');
  await atm.settle();
  assert.deepEqual(extension.requests.map((r) => [r.type, r.name, r.value]),
                   [['set', 'money', '1000'], ['set', 'bPq', 16], ['set', 'Pin', '123456']]);
  assert.deepEqual(extension.requests.map((r) => r.id), [1, 2, 3]);
  assert.equal(atm.money, '00000000001000');
  assert.equal(atm.bPq, 16);
});

test('a method gives its result, and what it changed is read after it', async () => {
  const { atm, extension } = await connected((fake) => { fake.changes = { iNoR: 2, caReader1: 'Virtual PCD 00 00' }; });
  assert.equal(await atm.ListReaders(), 0);
  assert.equal(atm.iNoR, 2);
  assert.equal(atm.caReader1, 'Virtual PCD 00 00');
  assert.deepEqual(extension.requests.map((r) => [r.type, r.method]), [['call', 'ListReaders']]);
});

test('one method at a time: a call or a write while a call runs is refused busy and nothing goes out', async () => {
  const { extension, atm } = await connected(holdingAnswers);
  const first = atm.VerifyPIN();
  assert.throws(() => { atm.money = '1'; }, { name: 'WebATMError', code: 'busy' });
  await assert.rejects(atm.FiscCardInquiry(), { name: 'WebATMError', code: 'busy' });
  await flush();
  assert.deepEqual(extension.requests.map((r) => r.method ?? r.name), ['VerifyPIN']);
  assert.equal(atm.money, '', 'the refused write changed nothing');
  extension.answer({ type: 'call', id: 1, ok: true, result: 0, changed: {} });
  assert.deepEqual(await outcomeOf(first), { value: 0 });
  atm.money = '1';
  const second = atm.FiscCardInquiry();
  await flush();
  assert.deepEqual(extension.requests.map((r) => r.method ?? r.name), ['VerifyPIN', 'money', 'FiscCardInquiry']);
  assert.equal(await outcomeOf(second), 'pending');
});

test('writes do not wait for each other\'s answers', async () => {
  const { extension, atm } = await connected(holdingAnswers);
  atm.money = '1';
  atm.bPq = 1;
  await flush();
  assert.deepEqual(extension.requests.map((r) => r.name), ['money', 'bPq']);
});

test('answers only from this window\'s extension, and only to requests sent', async () => {
  const { win, extension, atm } = await connected(holdingAnswers);
  const call = atm.ConnectReader();
  await flush();
  const answer = { tag: 'webatm-extension', v: 1, kind: 'answer', answer: { type: 'call', id: 1, ok: true, result: 7 } };
  win.deliver(answer, { other: 'window' }, win.location.origin);
  win.deliver(answer, win, 'https://elsewhere.example');
  extension.answer({ type: 'call', id: 99, ok: true, result: 8 });
  extension.answer(null);
  assert.equal(await outcomeOf(call), 'pending');
  extension.answer({ type: 'call', id: 1, ok: true, result: 0 });
  assert.deepEqual(await outcomeOf(call), { value: 0 });
});

// A write the plug-in would refuse throws a TypeError and sends nothing;
// the ones it takes go out.
const WRITES = [
  { name: 'money', value: 1000, accepted: false },
  { name: 'money', value: null, accepted: false },
  { name: 'money', value: '1000', accepted: true },
  { name: 'bPq', value: '16', accepted: false },
  { name: 'bPq', value: Number.NaN, accepted: false },
  { name: 'bPq', value: Number.POSITIVE_INFINITY, accepted: false },
  { name: 'bPq', value: {}, accepted: false },
  { name: 'bPq', value: 16, accepted: true },
  { name: 'bPq', value: true, accepted: true, sent: 1 },
];

test('a text property takes only a string, an integer property a finite number or a boolean', async () => {
  const plugin = { ConnectReader: () => 0, uiSW12: 0 };
  const pluginWindow = new FakeWindow();
  pluginWindow.document = { querySelector: () => plugin };
  const overPlugin = await connect({ window: pluginWindow });
  const { extension, atm } = await connected();
  for (const { name, value, accepted } of WRITES) {
    for (const service of [atm, overPlugin]) {
      const label = `${service.path}: ${name} = ${String(value)}`;
      if (accepted) assert.doesNotThrow(() => { service[name] = value; }, label);
      else assert.throws(() => { service[name] = value; }, TypeError, label);
    }
  }
  await atm.settle();
  assert.deepEqual(extension.requests.map((r) => [r.name, r.value]),
                   WRITES.filter((w) => w.accepted).map((w) => [w.name, w.sent ?? w.value]));
});

test('a refused page: every read but SupportURL and every write but SupportURL throw refused', async () => {
  const { extension, atm } = await connected((fake) => {
    fake.open = () => ({ kind: 'opened', hello: hello({ allowed: false, properties: { SupportURL: '0' } }) });
  });
  assert.equal(atm.allowed, false);
  assert.equal(atm.SupportURL, '0');
  assert.throws(() => atm.uiSW12, { name: 'WebATMError', code: 'refused', message: /uiSW12/ });
  assert.throws(() => { atm.money = '1'; }, { name: 'WebATMError', code: 'refused', message: /money/ });
  atm.SupportURL = '1';
  await atm.settle();
  assert.deepEqual(extension.requests.map((r) => r.name), ['SupportURL']);
});

test('a request the host refuses rejects with host-error and the host\'s code', async () => {
  const { atm } = await connected((fake) => {
    fake.respond = ({ id }) => (id === 1 ? { type: 'error', id, ok: false, error: { code: 'busy', message: 'a method runs' } }
                                         : { type: 'error', id, ok: false });
  });
  await assert.rejects(atm.ConnectReader(), { name: 'WebATMError', code: 'host-error', hostCode: 'busy', message: 'a method runs' });
  await assert.rejects(atm.ConnectReader(), (error) => error.code === 'host-error' && !('hostCode' in error) &&
                                                       error.message === 'the card service refused the request');
});

test('settle() waits for every answer, rejects with the first failed write, and only once', async () => {
  const { extension, atm } = await connected(holdingAnswers);
  atm.money = '1';
  atm.bPq = 2;
  atm.Pin = '123456';
  const settled = atm.settle();
  await flush();
  const refuse = (id, message) => extension.answer({ type: 'error', id, ok: false, error: { code: 'bad-value', message } });
  refuse(1, 'first');
  extension.answer({ type: 'set', id: 2, ok: true, changed: {} });
  assert.equal(await outcomeOf(settled), 'pending', 'settled before the last answer');
  refuse(3, 'second');
  const outcome = await outcomeOf(settled);
  assert.equal(outcome.error?.code, 'host-error');
  assert.equal(outcome.error.message, 'first');
  assert.deepEqual(await outcomeOf(atm.settle()), { value: undefined });
});

test('settle() does not reject for a failed call: the call\'s own promise does', async () => {
  const { atm } = await connected((fake) => { fake.respond = ({ id }) => ({ type: 'error', id, ok: false, error: { code: 'busy' } }); });
  const call = atm.ConnectReader();
  assert.deepEqual(await outcomeOf(atm.settle()), { value: undefined });
  await assert.rejects(call, { code: 'host-error', hostCode: 'busy' });
});

test('the trace sees every call with uiSW12, every read and every write, accepted or not', async () => {
  const seen = [];
  const { atm } = await connected((fake) => { fake.changes = { uiSW12: 0x9000 }; }, { trace: (entry) => seen.push(entry) });
  atm.money = '1';
  assert.throws(() => { atm.money = 1; }, TypeError);
  void atm.iNoR;
  await atm.ConnectReader();
  // The PIN and the PIN block by their length only, written or read.
  atm.Pin = '123456';
  atm.baBuf = '123456FFFFFFFFFF';
  assert.throws(() => { atm.baBuf = 123456; }, TypeError);
  void atm.Pin;
  void atm.baBuf;
  assert.deepEqual(seen, [
    { type: 'set', name: 'money', value: '1', accepted: true },
    { type: 'set', name: 'money', value: 1, accepted: false },
    { type: 'read', name: 'iNoR', value: 0 },
    { type: 'call', method: 'ConnectReader', result: 0, uiSW12: 0x9000 },
    { type: 'set', name: 'Pin', length: 6, accepted: true },
    { type: 'set', name: 'baBuf', length: 16, accepted: true },
    { type: 'set', name: 'baBuf', length: 6, accepted: false },
    { type: 'read', name: 'Pin' },
    { type: 'read', name: 'baBuf' },
  ]);
});

test('a window.webatmTrace of any script is no trace: only connect()\'s option gives one', async () => {
  const seen = [];
  const win = new FakeWindow();
  new FakeExtension(win);
  win.webatmTrace = (entry) => seen.push(entry.type);
  globalThis.webatmTrace = win.webatmTrace;
  try {
    const atm = await connect({ window: win });
    atm.Pin = '123456';
    await atm.ConnectReader();
  } finally {
    delete globalThis.webatmTrace;
  }
  assert.deepEqual(seen, []);
});
