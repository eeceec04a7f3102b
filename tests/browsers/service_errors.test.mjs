// The card service missing or not allowing our extension: connect() rejects
// with the error that says which, at once, and never hangs.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { config, family, openBrowser } from './lib/setup.mjs';
import { connectIn, openProbe } from './lib/probe.mjs';

async function connectWith(options) {
  const env = await openBrowser({ family, ...options });
  try {
    const page = await openProbe(env.browser, env.url(config.allowedHost, '/test/probe.html'));
    const started = performance.now();
    const outcome = await connectIn(page);
    return { ...outcome, ms: performance.now() - started };
  } finally {
    await env.close();
  }
}

test('no host installed: host-missing', async () => {
  const outcome = await connectWith({ hostPath: null });
  assert.equal(outcome.code, 'host-missing', outcome.message);
  assert.ok(outcome.ms < 5000, `took ${outcome.ms} ms`);
});

// Firefox does not tell this from a missing host: it finds no manifest that
// allows the extension, and says so, as for none at all.
test('a host that allows another extension only: host-forbidden (Firefox: host-missing)', async () => {
  const outcome = await connectWith({
    allowedExtension: { chromium: 'abcdefghijklmnopabcdefghijklmnop', firefox: 'someone-else@elsewhere.example' } });
  assert.equal(outcome.code, family === 'firefox' ? 'host-missing' : 'host-forbidden', outcome.message);
  if (family === 'firefox') assert.match(outcome.message, /does not allow this extension/);
  assert.ok(outcome.ms < 5000, `took ${outcome.ms} ms`);
});
