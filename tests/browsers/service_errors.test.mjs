// The card service missing or not allowing our extension: connect() rejects
// with the error that says which, at once, and never hangs; also for two
// pages asking at once.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { config, family, openBrowser } from './lib/setup.mjs';
import { connectWithin, openProbe } from './lib/probe.mjs';

const AT_ONCE_MS = 5000;
const SETTLE_MS = 10000;

// connect() in `pages` tabs of the bank's page at the same time; each one's outcome.
async function connectWith(options, pages = 1) {
  const env = await openBrowser({ family, ...options });
  try {
    const tabs = [];
    for (let i = 0; i < pages; i += 1) tabs.push(await openProbe(env.browser, env.url(config.allowedHost, '/test/probe.html')));
    return await Promise.all(tabs.map((page) => connectWithin(page, SETTLE_MS)));
  } finally {
    await env.close();
  }
}

const OTHER_EXTENSION = { chromium: 'abcdefghijklmnopabcdefghijklmnop', firefox: 'someone-else@elsewhere.example' };
// Firefox does not tell a host that allows another extension only from a
// missing one: it finds no manifest that allows ours, and says so, as for none at all.
const CASES = [
  { what: 'no host installed: host-missing', options: { hostPath: null }, code: 'host-missing' },
  { what: 'a host that allows another extension only: host-forbidden (Firefox: host-missing)',
    options: { allowedExtension: OTHER_EXTENSION },
    code: family === 'firefox' ? 'host-missing' : 'host-forbidden',
    message: family === 'firefox' ? /does not allow this extension/ : undefined },
  { what: 'two pages at once, no host installed: both host-missing, neither hangs',
    options: { hostPath: null }, pages: 2, code: 'host-missing' },
];

for (const { what, options, pages, code, message } of CASES) {
  test(what, async () => {
    const outcomes = await connectWith(options, pages);
    for (const outcome of outcomes) {
      assert.equal(outcome.pending, undefined, `connect() had not settled after ${SETTLE_MS} ms`);
      assert.equal(outcome.code, code, outcome.message);
      if (message) assert.match(outcome.message, message);
      assert.ok(outcome.ms < AT_ONCE_MS, `took ${outcome.ms} ms`);
    }
  });
}
