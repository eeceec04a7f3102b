// One native host per tab: closing the tab or leaving the page ends it (in
// Chromium on the page's own port to the worker, in Firefox through the
// content script), two tabs keep separate
// state, and a host that dies in the middle of a call makes that call's
// promise reject with the error, after which the next call works on a new
// host; one that dies while idle is told to the next call.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { browserForTests, cardPid, config, family, reader } from './lib/setup.mjs';
import { connectIn, openProbe } from './lib/probe.mjs';
import { isRunning, nothingHappens, waitUntil } from './lib/processes.mjs';

const shared = browserForTests();
const { hosts } = shared;


async function bankTab() {
  const page = await openProbe(shared.env.browser, shared.env.url(config.allowedHost, '/test/probe.html'));
  const outcome = await connectIn(page);
  assert.equal(outcome.ok, true, outcome.message);
  assert.equal(outcome.route, family === 'chromium' ? 'direct' : 'content-script');
  return page;
}

// Closes the tabs and waits until their hosts are gone, so the card is free
// for the next test.
async function closeTabs(...pages) {
  for (const page of pages) await page.close();
  assert.notEqual(await waitUntil(() => hosts().length === 0, 5000), null, 'hosts left after their tabs closed');
}

// Connects the card of the test reader and reads its accounts.
function readAccounts(page) {
  return page.evaluate(async (name) => {
    const results = [await atm.ConnectReader(), await atm.ListReaders()];
    atm.baReaderName = name;
    results.push(await atm.ConnectCard(), await atm.FiscListAccounts());
    return results;
  }, reader);
}

test('closing the tab ends its host', async () => {
  const page = await bankTab();
  const [pid] = hosts();
  assert.ok(pid, 'the tab has a host');
  await page.close();
  const took = await waitUntil(() => !isRunning(pid), 5000);
  assert.notEqual(took, null, 'the host still runs after its tab closed');
  console.log(`host ended ${took.toFixed(0)} ms after its tab closed`);
});

test('leaving the page ends its host', async (t) => {
  const cases = [
    ['to a page of another host', (page) => page.goto(shared.env.url('elsewhere.example', '/test/probe.html'))],
    ['to another page of the bank', (page) => page.goto(shared.env.url(config.allowedHost, '/test/frame.html?child=about:blank'))],
    ['by a reload', (page) => page.reload()],
  ];
  for (const [name, leave] of cases) {
    await t.test(name, async () => {
      const page = await bankTab();
      assert.equal(await page.evaluate(() => atm.ConnectReader()), 0);
      const [pid] = hosts();
      await leave(page);
      assert.notEqual(await waitUntil(() => !isRunning(pid), 5000), null, 'the host still runs after its page was left');
      await closeTabs(page);
    });
  }
});

// Chromium itself ends a page's port to the worker when the page goes,
// without the page library's pagehide: a bare port, the tab navigated.
test('Chromium ends a page\'s own port to the worker when the page navigates', { skip: family === 'firefox' && 'Chromium only' }, async () => {
  const page = await openProbe(shared.env.browser, shared.env.url(config.allowedHost, '/test/probe.html'));
  const heard = await page.evaluate((id) => window.connectDirect(id, 1000), config.chromiumExtensionId);
  assert.ok(heard.some((message) => message.kind === 'opened'), JSON.stringify(heard));
  const [pid] = hosts();
  assert.ok(pid, 'the bare port has a host');
  await page.goto(shared.env.url('elsewhere.example', '/test/probe.html'));
  assert.notEqual(await waitUntil(() => !isRunning(pid), 5000), null, 'the host still runs after its page navigated');
  await closeTabs(page);
});

test('two tabs at once keep separate state, each with its own host', async () => {
  const first = await bankTab();
  const second = await bankTab();
  assert.equal(hosts().length, 2);
  assert.deepEqual(await readAccounts(first), [0, 0, 0, 0]);
  await first.evaluate(() => { atm.money = '1000'; return atm.settle(); });
  const firstState = await first.evaluate(() => ({ account0: atm.account0, money: atm.money }));
  assert.deepEqual(firstState, { account0: '0000123456789012', money: '00000000001000' });
  // The second tab's host has seen nothing of the first's.
  assert.deepEqual(await second.evaluate(() => ({ account0: atm.account0, money: atm.money, reader: atm.baReaderName })),
                   { account0: '', money: '', reader: '' });
  await second.evaluate(() => { atm.money = '2000'; return atm.settle(); });
  assert.equal(await first.evaluate(async () => { await atm.GetCardStatus(); return atm.money; }), '00000000001000');
  await closeTabs(first, second);
});

test('the host killed in the middle of a call: the call rejects, the next one works on a new host', async () => {
  const page = await bankTab();
  assert.deepEqual(await readAccounts(page), [0, 0, 0, 0]);
  const [pid] = hosts();
  // The emulated card stops answering, so the next card exchange hangs.
  const card = cardPid();
  process.kill(card, 'SIGSTOP');
  let outcome;
  try {
    await page.evaluate(() => { window.pending = atm.FiscListAccounts().then(
      (result) => ({ resolved: result }), (error) => ({ rejected: error.code, message: error.message })); });
    await nothingHappens('the call on the stopped card settled',
                         () => page.evaluate(() => Promise.race([window.pending, null])));
    process.kill(pid, 'SIGKILL');
    outcome = await page.evaluate(() => window.pending);
  } finally {
    process.kill(card, 'SIGCONT');
  }
  assert.equal(outcome.rejected, 'host-ended', JSON.stringify(outcome));
  assert.equal(await page.evaluate(() => atm.ConnectReader()), 0);
  const [next] = hosts();
  assert.ok(next && next !== pid, 'a new host serves the next call');
  assert.deepEqual(await readAccounts(page), [0, 0, 0, 0]);
  await closeTabs(page);
});

test('the host killed while idle: hostended fires, the next call rejects host-ended, the one after works on a new host', async () => {
  const page = await bankTab();
  assert.equal(await page.evaluate(() => atm.ConnectReader()), 0);
  await page.evaluate(() => {
    window.ended = new Promise((resolve) => atm.addEventListener('hostended', () => resolve('hostended')));
  });
  const [pid] = hosts();
  process.kill(pid, 'SIGKILL');
  assert.equal(await page.evaluate(() => window.ended), 'hostended');
  const outcome = await page.evaluate(() => atm.ListReaders().then(
    (result) => ({ resolved: result }), (error) => ({ rejected: error.code })));
  assert.deepEqual(outcome, { rejected: 'host-ended' }, 'a call ran on a fresh host unnoticed');
  assert.equal(await page.evaluate(() => atm.ConnectReader()), 0);
  const [next] = hosts();
  assert.ok(next && next !== pid, 'a new host serves the call after');
  await closeTabs(page);
});
