// The extension's own page, as the customer opens it from the icon: the
// self-check through the card service shows the report the command gives,
// the copy button puts that report on the clipboard, and ticking "trace the
// next session" has the next page's session traced.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { hostManifest } from './lib/browsers.mjs';
import { connectIn, openProbe } from './lib/probe.mjs';
import { commandReport, pastedText } from './lib/support_page.mjs';
import { config, family, freshCard, openBrowser } from './lib/setup.mjs';

const FIREFOX_UUID = '5e3c1f2a-7b4d-4c2e-9a61-0f8d2b7c4e10';
const pageUrl = family === 'firefox' ? `moz-extension://${FIREFOX_UUID}/support.html`
                                     : `chrome-extension://${config.chromiumExtensionId}/support.html`;

const state = mkdtempSync(join(tmpdir(), 'webatm-support-page-'));
const manifests = join(state, 'manifests');
// What the host sees and what the command sees: the same manifests, the
// same trace folder, no display.
const checkEnvironment = {
  WEBATM_CHECK_MANIFEST_DIRS: `${family}=${manifests}`,
  XDG_STATE_HOME: join(state, 'state'),
  DISPLAY: '',
  WAYLAND_DISPLAY: '',
};
const traces = join(checkEnvironment.XDG_STATE_HOME, 'webatm', 'traces');
let env;


async function openSupportPage() {
  const page = await env.browser.newPage();
  // Firefox's WebDriver never reports the extension page's navigation as
  // done (the page loads all the same): the page's own state is waited for.
  if (family === 'firefox') page.goto(pageUrl, { timeout: 5000 }).catch(() => {});
  else await page.goto(pageUrl);
  await page.waitForSelector('#summary.well, #summary.problems', { timeout: 20000 });
  return page;
}

before(async () => {
  freshCard();
  mkdirSync(manifests, { recursive: true });
  writeFileSync(join(manifests, `${config.nativeHostName}.json`),
                JSON.stringify(hostManifest(config, family, config.host)));
  env = await openBrowser({ family, hostEnv: checkEnvironment, launch: {
    // The extension's page is no web page: WebDriver navigates there only with this.
    firefoxArgs: ['--remote-allow-system-access'],
    firefoxPrefs: { 'extensions.webextensions.uuids': JSON.stringify({ [config.firefoxExtensionId]: FIREFOX_UUID }) } } });
});
after(async () => {
  await env?.close();
  rmSync(state, { recursive: true, force: true });
});

test('the page shows the report the command gives, line by line, and keeps a screenshot', async () => {
  const page = await openSupportPage();
  const shown = await page.$$eval('#lines li', (items) => items.map((item) => ({
    key: item.dataset.key, verdict: item.className, text: item.textContent })));
  const printed = commandReport(checkEnvironment).split('\n').map((line) => line.match(/^\[ ?(ok|note|FAIL) ?\] ([a-z-]+): (.*)$/))
    .filter(Boolean).map(([, verdict, key, text]) => ({ key, verdict: verdict.toLowerCase(), text }));
  assert.deepEqual(shown.map(({ key, verdict }) => ({ key, verdict })),
                   printed.map(({ key, verdict }) => ({ key, verdict })));
  for (const [i, line] of printed.entries()) assert.ok(shown[i].text.includes(line.text), `${shown[i].text} / ${line.text}`);
  // The states of this test: the card in, the other reader empty, this
  // browser's manifest right, no display for the windows.
  assert.deepEqual(shown.filter((line) => line.verdict !== 'ok').map((line) => line.key), ['reader-empty', 'display-none']);
  assert.ok(shown.some((line) => line.key === 'card' && line.text.includes('3B880157454241544D534391')));
  assert.match(await page.$eval('#summary', (summary) => summary.textContent), /1 problem/);
  const shots = join(config.build, 'tests', 'browsers', 'screenshots');
  mkdirSync(shots, { recursive: true });
  await page.setViewport({ width: 900, height: 900 });
  await page.screenshot({ path: join(shots, `${family}-support-page.png`), fullPage: true });
  await page.close();
});

test('the copy button puts the report on the clipboard as the command prints it', async () => {
  const page = await openSupportPage();
  await page.click('#copy');
  await page.waitForSelector('#copied:not([hidden])');
  const pasted = await pastedText(page);
  assert.equal(pasted, commandReport(checkEnvironment));
  await page.close();
});

test('"trace the next session" has the next page traced, once, in the folder the page names', async () => {
  const page = await openSupportPage();
  await page.waitForSelector('#trace-next:not([disabled])');
  await page.click('#trace-next');
  await page.waitForFunction(() => document.getElementById('trace-next').checked &&
                             document.getElementById('trace-where').textContent.includes('traces'));
  assert.match(await page.$eval('#trace-where', (where) => where.textContent), new RegExp(`${traces}.*a day`));
  assert.ok(existsSync(join(traces, 'next-session')), 'the wish is in the trace folder');
  await page.close();

  const bank = await openProbe(env.browser, env.url(config.allowedHost, '/test/probe.html'));
  const outcome = await connectIn(bank);
  assert.equal(outcome.ok, true, outcome.message);
  await bank.evaluate(() => window.atm.ConnectReader());
  await bank.close();
  const files = readdirSync(traces).filter((name) => name.startsWith('trace-'));
  assert.equal(files.length, 1, files.join(', '));
  assert.ok(!existsSync(join(traces, 'next-session')), 'the wish was taken');

  const again = await openSupportPage();
  await again.waitForSelector('#trace-files li');
  assert.equal(await again.$eval('#trace-next', (box) => box.checked), false);
  assert.deepEqual(await again.$$eval('#trace-files li', (items) => items.map((item) => item.textContent)),
                   [join(traces, files[0])]);
  await again.close();
});
