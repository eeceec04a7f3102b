// The extension as built from other settings: the allowed host written in
// capitals serves the bank's pages as the core's check does, and a page
// that our own worker refuses is told so at once instead of waiting forever.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { rmSync } from 'node:fs';
import { config, family, freshCard, openBrowser } from './lib/setup.mjs';
import { hostPids } from './lib/processes.mjs';
import { connectWithin, openProbe } from './lib/probe.mjs';
import { extensionRefusing } from './lib/refusing_extension.mjs';

const SETTLE_MS = 10000;

// connect() in a fresh tab of the bank's page, bounded.
async function connectOnce(env, host) {
  const page = await openProbe(env.browser, env.url(host, '/test/probe.html'));
  return { page, outcome: await connectWithin(page, SETTLE_MS) };
}

test('the allowed host written in capitals: the bank page gets the card service', async () => {
  assert.notEqual(config.hostInCapitals, config.allowedHost);
  freshCard();
  const env = await openBrowser({ family, extensionDir: config.capitalsExtensionDir });
  try {
    const { page, outcome } = await connectOnce(env, config.hostInCapitals);
    assert.equal(outcome.ok, true, JSON.stringify(outcome));
    assert.equal(outcome.allowed, true);
    assert.equal(await page.evaluate(() => window.atm.ConnectReader()), 0);
  } finally {
    await env.close();
  }
});

test('a page our worker refuses: connect() rejects at once, naming the cause', async () => {
  const dir = extensionRefusing(config, 'elsewhere.example');
  const env = await openBrowser({ family, extensionDir: dir });
  try {
    const { outcome } = await connectOnce(env, config.allowedHost);
    assert.equal(outcome.pending, undefined, `connect() had not settled after ${SETTLE_MS} ms`);
    assert.equal(outcome.code, 'no-card-service', outcome.message);
    assert.match(outcome.message, new RegExp(`only https pages of elsewhere\\.example, not https://${config.allowedHost.replace(/\./g, '\\.')}`));
    assert.ok(outcome.ms < 5000, `took ${outcome.ms} ms`);
    assert.deepEqual(hostPids(env.browser.process().pid, config.host), []);
  } finally {
    await env.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
