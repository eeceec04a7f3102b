// What the tests of a page's failures share: one browser for a test file,
// the page run until it shows its summary, and the failures provoked: the
// card pulled, the card held by another page, a wrong answer of the bank's
// server.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after } from 'node:test';
import { connectIn, openProbe } from './probe.mjs';
import { config, family, openBrowser, reader } from './setup.mjs';

// A browser of the test's family opened at the first call, closed after the file's tests.
export function sharedBrowser() {
  let shared;
  after(async () => { await shared?.close(); });
  return async () => {
    shared ??= await openBrowser({ family });
    return shared;
  };
}

// The texts of those elements once the page at `url` shows its summary;
// prepare(page) runs before the page is opened.
export async function shownAtSummary(env, url, ids, prepare) {
  const page = await env.browser.newPage();
  if (prepare) await prepare(page);
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('summary').textContent, { timeout: 60000 });
  const shown = {};
  for (const id of ['summary', ...ids]) shown[id] = await page.$eval(`#${id}`, (element) => element.textContent);
  await page.close();
  return shown;
}

function waitForCard(state) {
  execFileSync(join(config.build, 'tests', 'cardsim', 'webatm-pcsc-wait'), ['--timeout', '10', state, reader]);
}

// The card out of the test reader, once PC/SC sees it gone.
export function pullCard() {
  execFileSync(process.env.WEBATM_CARDSIM_CTL, [process.env.WEBATM_E2E_CONTROL, 'pull'], { stdio: 'ignore' });
  waitForCard('--absent');
}

// Another page of the bank's site holding the card: its tab (close it to let go).
export async function holdCard(env) {
  const holder = await openProbe(env.browser, env.url(config.allowedHost, '/test/probe.html'));
  const connected = await connectIn(holder);
  const held = connected.ok && await holder.evaluate(async (name) => {
    await window.atm.ConnectReader();
    await window.atm.ListReaders();
    window.atm.baReaderName = name;
    return window.atm.ConnectCard();
  }, reader);
  if (held !== 0) throw new Error(`the holding page could not connect the card: ${JSON.stringify(connected)} ${held}`);
  return holder;
}

// The bank's server answers the random number with one that does not match.
export async function wrongServerAnswer(page) {
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.method() === 'POST' && request.url().endsWith('/atm/auth')) {
      request.respond({ status: 200, contentType: 'text/plain', body: '0'.repeat(32) });
    } else {
      request.continue();
    }
  });
}
