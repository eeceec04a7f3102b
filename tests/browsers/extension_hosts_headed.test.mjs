// The extension as built from other settings, as a customer meets it: the
// bank's page in the browser's real window under a window manager, where
// the person clicks the page's button. With the allowed host written in
// capitals the page gets the card service and the reader; with a background
// that refuses the page, the page is told why at once.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { config, family, freshCard, openBrowser } from './lib/setup.mjs';
import { clickMiddleOf, screenshot, startWindowManager, windowTitled } from './lib/desktop.mjs';
import { extensionRefusing } from './lib/refusing_extension.mjs';

const shots = join(config.build, 'tests', 'browsers', 'screenshots');
let openbox;

before(async () => {
  mkdirSync(shots, { recursive: true });
  openbox = await startWindowManager();
  freshCard();
});
after(() => { openbox?.kill(); });

// The outcome of the person's click on the page's button, in a headed
// browser with that build of the extension; a screenshot of it.
async function clickConnect(extensionDir, host, shot) {
  const env = await openBrowser({ family, extensionDir, launch: { headed: true } });
  try {
    const page = await env.browser.newPage();
    await page.goto(env.url(host, '/test/connect_button.html'));
    await page.waitForSelector('#connect');
    const window = await windowTitled(/^Connect the card service/, 10000);
    assert.ok(window, 'the page\'s window did not show');
    clickMiddleOf(window);
    await page.waitForFunction('window.outcome !== undefined', { timeout: 10000 });
    screenshot(join(shots, `${shot}-${family}.png`));
    return await page.evaluate(() => window.outcome);
  } finally {
    await env.close();
  }
}

test('a click on the bank page of the host in capitals connects the card service', async () => {
  const outcome = await clickConnect(config.capitalsExtensionDir, config.hostInCapitals, 'host-in-capitals');
  assert.deepEqual(outcome, { ok: true, allowed: true, connectReader: 0 }, JSON.stringify(outcome));
});

test('a click on a page the background refuses: the page is told why', async () => {
  const dir = extensionRefusing(config, 'elsewhere.example');
  try {
    const outcome = await clickConnect(dir, config.allowedHost, 'refused-by-background');
    assert.equal(outcome.code, 'no-card-service', JSON.stringify(outcome));
    assert.match(outcome.message, /only https pages of elsewhere\.example/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
