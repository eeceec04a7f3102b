// The host's end as the page sees it: every open request rejects, or else
// the next call does; the call after that starts a new host whose state
// starts afresh (or rejects with why it could not), and close() ends the
// object for good.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { connect } from '../../pagelib/webatm.js';
import { connected, flush, freshProperties, hello, outcomeOf } from './fake_extension.mjs';

const ENDED = { kind: 'ended', error: { code: 'host-ended', message: 'the card service ended (killed)' } };

// A page whose call is held when the host ends; a write during it is refused.
async function endedInACall(setUp = () => {}) {
  const page = await connected((fake) => {
    fake.respond = (request) => (fake.opens > 1 ? fake.hostAnswer(request) : undefined);
    setUp(fake);
  });
  const call = page.atm.FiscCardTransfer();
  assert.throws(() => { page.atm.money = '1'; }, { code: 'busy' });
  const settled = page.atm.settle();
  settled.catch(() => {});
  await flush();
  page.extension.post(ENDED);
  return { ...page, call, settled };
}

test('the host ends in a call: the call rejects host-ended, settle() resolves with it', async () => {
  const { call, settled, extension } = await endedInACall();
  await assert.rejects(call, { name: 'WebATMError', code: 'host-ended', message: 'the card service ended (killed)' });
  assert.deepEqual(await outcomeOf(settled), { value: undefined });
  assert.deepEqual(extension.requests.map((r) => r.method ?? r.name), ['FiscCardTransfer']);
});

test('after the end the next call starts a new host, and the mirror starts from its hello', async () => {
  const { atm, extension, call } = await endedInACall((fake) => {
    fake.open = (count) => ({ kind: 'opened',
      hello: hello({ version: `${count}.0.0`, properties: { ...freshProperties(), iNoR: count } }) });
  });
  await assert.rejects(call);
  assert.throws(() => atm.iNoR, { code: 'host-ended' }, 'the ended host\'s values are gone');
  assert.equal(await atm.ConnectReader(), 0);
  assert.equal(extension.opens, 2);
  assert.equal(atm.version, '2.0.0');
  assert.equal(atm.iNoR, 2);
  assert.equal(extension.requests.at(-1).method, 'ConnectReader');
});

// A new host that cannot start: the requests waiting for it reject with
// why, and the one after tries again.
const REOPEN_FAILURES = [
  { reply: { kind: 'failed', error: { code: 'host-missing', message: 'uninstalled' } }, code: 'host-missing' },
  { reply: { kind: 'failed', error: { code: 'no-card-service', message: 'not served' } }, code: 'no-card-service' },
  { reply: { kind: 'ended', error: { code: 'host-ended', message: 'the browser extension was stopped' } }, code: 'host-ended' },
  { reply: { kind: 'opened', hello: hello({ protocol: 3 }) }, code: 'protocol' },
];

for (const { reply, code } of REOPEN_FAILURES) {
  test(`a new host that cannot start (${reply.kind} ${reply.error?.code ?? 'protocol 3'}): the waiting requests reject ${code}`, async () => {
    const { atm, extension, call } = await endedInACall((fake) => {
      fake.open = (count) => (count === 2 ? reply : { kind: 'opened', hello: hello() });
    });
    await assert.rejects(call);
    const waiting = atm.ConnectReader();
    await assert.rejects(atm.ListReaders(), { code: 'busy' });
    const outcome = await outcomeOf(waiting);
    assert.notEqual(outcome, 'pending', 'a request waits for ever');
    assert.equal(outcome.error?.code, code);
    assert.equal(await atm.ConnectReader(), 0, 'the next call starts a host');
    assert.equal(extension.opens, 3);
  });
}

test('an end while idle fires hostended and is told to the next call; the call after starts a new host', async () => {
  const { atm, extension } = await connected();
  const events = [];
  atm.addEventListener('hostended', (event) => events.push(event.type));
  assert.equal(await atm.ConnectReader(), 0);
  extension.post(ENDED);
  await flush();
  assert.deepEqual(events, ['hostended']);
  assert.throws(() => atm.uiSW12, { code: 'host-ended' });
  await assert.rejects(atm.ConnectReader(), { name: 'WebATMError', code: 'host-ended' });
  assert.equal(extension.opens, 1, 'no host started on a fresh state unnoticed');
  assert.equal(await atm.ConnectReader(), 0);
  assert.equal(extension.opens, 2);
});

test('an end while idle is told to the next write too', async () => {
  const { atm, extension } = await connected();
  extension.post(ENDED);
  await flush();
  assert.throws(() => { atm.money = '1'; }, { code: 'host-ended' });
  assert.equal(await atm.ConnectReader(), 0);
  assert.equal(atm.money, '', 'the new host starts afresh');
});

// The page left (a link, Back, a reload): its host ends. Shown again from
// the back-forward cache, its next call gets a new host: the page left it
// itself and was told by hostended, so that call is not refused.
test('the page left while idle: hostended fires, and shown again its next call runs on a new host', async () => {
  const { win, atm, extension } = await connected();
  const events = [];
  atm.addEventListener('hostended', (event) => events.push(event.type));
  atm.money = '1';
  assert.equal(await atm.ConnectReader(), 0);
  win.hide();
  assert.deepEqual(events, ['hostended']);
  assert.throws(() => atm.money, { code: 'host-ended' });
  assert.equal(await atm.ConnectReader(), 0);
  assert.equal(extension.opens, 2);
  assert.equal(atm.money, '', 'the card state starts afresh');
});

test('the page left in a call, or while a new host opened: that call rejects, the next one gets a new host', async () => {
  // The second open is never answered: its port went with the page.
  const { win, atm, extension } = await connected((fake) => {
    fake.respond = (request) => (fake.opens === 1 && request.method === 'FiscCardTransfer' ? undefined : fake.hostAnswer(request));
    fake.open = (count) => (count === 2 ? undefined : { kind: 'opened', hello: hello() });
  });
  const call = atm.FiscCardTransfer();
  await flush();
  win.hide();
  await assert.rejects(call, { code: 'host-ended' });
  const opening = atm.ConnectReader();
  await flush();
  assert.equal(extension.opens, 2);
  win.hide();
  await assert.rejects(opening, { code: 'host-ended' });
  assert.equal(await outcomeOf(atm.ConnectReader()).then((o) => o.value), 0, 'an opening dropped holds up the next');
  assert.equal(extension.opens, 3);
});

test('close(): open requests reject, the extension is told, nothing more goes out, connect() starts anew', async () => {
  const { win, extension, atm } = await connected((fake) => { fake.respond = () => undefined; });
  const call = atm.ConnectReader();
  await flush();
  atm.close();
  await assert.rejects(call, { code: 'host-ended', message: 'the card service was closed' });
  await assert.rejects(atm.ConnectReader(), { code: 'host-ended', message: 'the card service was closed' });
  assert.throws(() => { atm.money = '1'; }, { code: 'host-ended' });
  await flush();
  assert.deepEqual(extension.heard, ['ping', 'open', 'request', 'close']);
  const again = await connect({ window: win });
  assert.notEqual(again, atm);
  assert.equal(extension.opens, 2);
});
