// The allowed host written in capitals, as a customer meets it: the bank's
// page in the browser's real window under a window manager, on the
// extension built with the host in capitals; the person clicks the page's
// button and the page gets the card service and the reader.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { config, family, freshCard, openBrowser } from './lib/setup.mjs';
import { clickMiddleOf, screenshot, startWindowManager, windowTitled } from './lib/desktop.mjs';

const shots = join(config.build, 'tests', 'browsers', 'screenshots');
let env, openbox;

before(async () => {
  mkdirSync(shots, { recursive: true });
  openbox = await startWindowManager();
  freshCard();
  env = await openBrowser({ family, extensionDir: config.capitalsExtensionDir, launch: { headed: true } });
});
after(async () => {
  await env?.close();
  openbox?.kill();
});

test('a click on the bank page of the host in capitals connects the card service', async () => {
  const page = await env.browser.newPage();
  await page.goto(env.url(config.hostInCapitals, '/test/connect_button.html'));
  await page.waitForSelector('#connect');
  const window = await windowTitled(/^Connect the card service/, 10000);
  assert.ok(window, 'the page\'s window did not show');
  clickMiddleOf(window);
  await page.waitForFunction('window.outcome !== undefined', { timeout: 10000 });
  const outcome = await page.evaluate(() => window.outcome);
  screenshot(join(shots, `host-in-capitals-${family}.png`));
  assert.deepEqual(outcome, { ok: true, allowed: true, connectReader: 0 }, JSON.stringify(outcome));
  await page.close();
});
