// As a customer meets them, in headed Chromium under openbox: one real click
// (xdotool) on a button with two handlers that each pay gives one payment
// and one 'busy'; then the card pulled and put back shows its events on the
// page. Screenshots of both.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { config, freshCard, openBrowser, reader } from './lib/setup.mjs';
import { clickMiddleOf, screenshot, startWindowManager, windowTitled } from './lib/desktop.mjs';

const shots = join(config.build, 'tests', 'browsers', 'screenshots');
let openbox;
let env;

before(async () => {
  mkdirSync(shots, { recursive: true });
  openbox = await startWindowManager();
  freshCard();
  env = await openBrowser({ family: 'chromium', launch: { headed: true } });
});
after(async () => {
  await env?.close();
  openbox?.kill();
});

test('one click on two paying handlers: one payment, one busy', async () => {
  const page = await env.browser.newPage();
  await page.goto(env.url(config.allowedHost, '/test/double_submit.html'));
  await page.waitForFunction('window.ready === true', { timeout: 30000 });
  const window = await windowTitled(/^double submit/, 10000);
  assert.ok(window, 'the page\'s window did not show');
  clickMiddleOf(window);
  await page.waitForFunction('window.paid === true', { timeout: 30000 });
  screenshot(join(shots, 'headed-chromium-double-submit.png'));
  assert.deepEqual(await page.evaluate(() => window.lines),
                   ['ready', 'second: WebATMError busy', 'first: result 0, uiSW12 36864', 'new records in the card\'s log: 1']);
  await page.close();
});

test('the card pulled and put back: the page hears cardremoved and cardinserted', async () => {
  const page = await env.browser.newPage();
  await page.goto(env.url(config.allowedHost, '/test/events.html'));
  await page.waitForFunction('window.watching === true', { timeout: 10000 });
  for (const [action, type] of [['pull', 'cardremoved'], ['insert', 'cardinserted']]) {
    execFileSync(process.env.WEBATM_CARDSIM_CTL, [process.env.WEBATM_E2E_CONTROL, action], { stdio: 'ignore' });
    await page.waitForFunction((t) => window.events.some((e) => e.type === t), { timeout: 10000 }, type);
  }
  assert.match(await page.$eval('#heard', (e) => e.textContent), new RegExp(`cardremoved: ${reader}\\ncardinserted: ${reader}`));
  screenshot(join(shots, 'headed-chromium-events.png'));
  await page.close();
});
