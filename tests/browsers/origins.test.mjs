// The card service only for the bank's own pages: a page of another host
// gets none, and messages forged on the extension's page channel (by a page
// of another host, by a frame of another host inside the bank's page) or
// sent by another extension reach nothing: no host starts and nothing
// answers. In Chromium the bank's page reaches the extension's worker
// directly, and a frame that opens such a port itself is refused.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserForTests, config, family, openBrowser } from './lib/setup.mjs';
import { hostPids, nothingHappens } from './lib/processes.mjs';
import { connectIn, openProbe } from './lib/probe.mjs';

const OTHER_HOST = 'elsewhere.example';
const shared = browserForTests();
const { hosts } = shared;

test('a page of another host gets no card service, and what it forges reaches nothing', async () => {
  const page = await openProbe(shared.env.browser, shared.env.url(OTHER_HOST, '/test/probe.html'));
  const outcome = await connectIn(page);
  assert.equal(outcome.ok, false);
  assert.equal(outcome.code, 'no-card-service', outcome.message);
  // No channel to the extension from the page itself either.
  assert.equal(await page.evaluate(() => typeof globalThis.chrome?.runtime?.sendMessage), 'undefined');
  await page.evaluate(() => window.forge(window, ['ping', 'open', 'request']));
  await nothingHappens('the forged messages were answered', () => page.evaluate(() => window.heard));
  assert.deepEqual(hosts(), []);
  await page.close();
});

test('the bank page framed in a page of another host gets no card service', async () => {
  const child = shared.env.url(config.allowedHost, '/test/probe.html');
  const page = await openProbe(shared.env.browser, shared.env.url(OTHER_HOST, `/test/frame.html?child=${encodeURIComponent(child)}`));
  const frame = await (await page.waitForSelector('#child')).contentFrame();
  await frame.waitForFunction('window.probeReady === true');
  const outcome = await connectIn(frame);
  assert.equal(outcome.code, 'no-card-service', outcome.message);
  assert.deepEqual(hosts(), []);
  await page.close();
});

test('a frame of another host inside the bank page forges into it in vain', async () => {
  const child = shared.env.url(OTHER_HOST, '/test/probe.html');
  const page = await openProbe(shared.env.browser, shared.env.url(config.allowedHost, `/test/frame.html?child=${encodeURIComponent(child)}`));
  const frame = await (await page.waitForSelector('#child')).contentFrame();
  await frame.waitForFunction('window.probeReady === true');
  // Forged into the bank page before it has a host: none starts.
  await frame.evaluate(() => window.forge(window.parent, ['ping', 'open', 'request']));
  await nothingHappens('a host started for the forged open', hosts);
  // With the bank page's own host running, a forged call gets no answer:
  // the bank page sees only the answers to its own requests.
  const outcome = await page.evaluate(async () => {
    const { connect } = await import('/pagelib/webatm.js');
    window.atm = await connect();
    window.heardByBank = [];
    window.addEventListener('message', (event) => {
      if (event.data && event.data.tag === 'webatm-extension') window.heardByBank.push(event.data);
    });
    return { allowed: window.atm.allowed };
  });
  assert.equal(outcome.allowed, true);
  assert.equal(await page.evaluate(() => window.atm.route), family === 'chromium' ? 'direct' : 'content-script');
  assert.equal(hosts().length, 1);
  await frame.evaluate(() => window.forge(window.parent, ['request', 'open', 'request']));
  await nothingHappens('the bank page heard an answer to the forged messages', () => page.evaluate(() => window.heardByBank));
  // The host answers in order: a forged call it had taken would be answered
  // before the bank page's own.
  assert.equal(await page.evaluate(() => window.atm.ConnectReader()), 0, 'the bank page itself is served');
  const heard = await page.evaluate(() => window.heardByBank.filter((data) => data.answer?.id === 999));
  assert.deepEqual(heard, [], JSON.stringify(heard));
  assert.deepEqual(await frame.evaluate(() => window.heard), []);
  await page.close();
});

// A frame of the bank's host (in a page of another host, or in the bank's
// own page) has the browser's means to reach the worker, but not the top
// frame: the worker answers why and starts no host.
test('a frame opening its own port to the worker is refused', { skip: family === 'firefox' && 'Chromium only' }, async (t) => {
  const child = shared.env.url(config.allowedHost, '/test/probe.html');
  for (const top of [OTHER_HOST, config.allowedHost]) {
    await t.test(`framed in a page of ${top}`, async () => {
      const page = await openProbe(shared.env.browser, shared.env.url(top, `/test/frame.html?child=${encodeURIComponent(child)}`));
      const frame = await (await page.waitForSelector('#child')).contentFrame();
      await frame.waitForFunction('window.probeReady === true');
      const heard = await frame.evaluate((id) => window.connectDirect(id, 1000), config.chromiumExtensionId);
      assert.equal(heard.length, 2, JSON.stringify(heard));
      assert.equal(heard[0].kind, 'failed', JSON.stringify(heard));
      assert.equal(heard[0].error.code, 'no-card-service');
      assert.match(heard[0].error.message, /top frame/);
      assert.equal(heard[1], 'disconnected');
      assert.deepEqual(hosts(), []);
      await page.close();
    });
  }
});

test('another extension reaches nothing', { skip: family === 'firefox' && 'Chromium only' }, async () => {
  const other = join(dirname(fileURLToPath(import.meta.url)), 'other_extension');
  const env = await openBrowser({ family, extraExtensions: [other] });
  try {
    const target = await env.browser.waitForTarget(
      (t) => t.type() === 'service_worker' && !t.url().includes(config.chromiumExtensionId) && t.url().endsWith('/background.js'));
    const worker = await target.worker();
    const heard = await worker.evaluate((id) => globalThis.tryToReach(id), config.chromiumExtensionId);
    assert.deepEqual(heard, []);
    assert.deepEqual(hostPids(env.browser.process().pid, config.host), []);
  } finally {
    await env.close();
  }
});
