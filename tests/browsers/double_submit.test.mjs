// A double submit: two handlers of one button, one click. Over the plug-in
// in the stand-in and over the extension in this browser: one payment, one
// 'busy' (the second handler's first write), one new record in the card's log.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { browserForTests, config } from './lib/setup.mjs';
import { runInStandIn, unnumbered } from './lib/stand_in.mjs';

const shared = browserForTests();
const EXPECTED = ['ready', 'second: WebATMError busy', 'first: result 0, uiSW12 36864', 'new records in the card\'s log: 1'];

test('over the plug-in in the stand-in: one payment and one busy', async () => {
  const run = await runInStandIn('double_submit.html', { person: 'click=pay' });
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(unnumbered(run.out), EXPECTED, run.stdout);
});

test('over the extension: one payment and one busy', async () => {
  const page = await shared.env.browser.newPage();
  await page.goto(shared.env.url(config.allowedHost, '/test/double_submit.html'));
  await page.waitForFunction('window.ready === true', { timeout: 30000 });
  await page.click('#pay');
  await page.waitForFunction('window.paid === true', { timeout: 30000 });
  assert.deepEqual(await page.evaluate(() => window.lines), EXPECTED);
  await page.close();
});
