// What every headed test needs: openbox on the X server of $DISPLAY, a fresh
// card, and a headed browser of the test's family with the extension, the
// site over https under a certificate authority the browser trusts (no
// certificate switch), and the host with its real GTK windows (no test
// toolkit, no scripted person). The card's control pulls and inserts it;
// another program's exclusive connection tells whether the card is free.
import { execFile, execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { config, family, freshCard, openBrowser, reader } from '../../browsers/lib/setup.mjs';
import { hostPids } from '../../browsers/lib/processes.mjs';
import { startWindowManager } from './desktop.mjs';

export { config, family, reader };

export const shots = process.env.WEBATM_HEADED_SHOTS ?? join(config.build, 'tests', 'headed', 'screenshots');
mkdirSync(shots, { recursive: true });

const wait = join(config.build, 'tests', 'cardsim', 'webatm-pcsc-wait');
const ctl = process.env.WEBATM_CARDSIM_CTL;
const control = process.env.WEBATM_E2E_CONTROL;

// Opened before the file's tests, closed after: { env, hosts() }.
export function headedBrowser() {
  const shared = { env: null, desktop: null, hosts: () => hostPids(shared.env.browser.process().pid, config.host) };
  before(async () => {
    shared.desktop = await startWindowManager();
    freshCard();
    shared.env = await openBrowser({
      // Pages a browser may keep in its back-forward cache, as a bank's may be.
      family, trustedAuthority: true, cacheControl: 'no-cache', launch: { headed: true },
      hostEnv: { WEBATM_TOOLKIT: '', WEBATM_PERSON: '', NO_AT_BRIDGE: '1' },
    });
  });
  after(async () => {
    await shared.env?.close();
    shared.desktop?.kill();
  });
  return shared;
}

// Whether another program gets the card exclusively within the time, and
// how long it took from now: { free, took }.
export function cardFreeWithin(timeoutMs) {
  const start = performance.now();
  return new Promise((resolve) => {
    execFile(wait, ['--timeout', String(timeoutMs / 1000), '--exclusive', reader], (error) =>
      resolve({ free: !error, took: Math.round(performance.now() - start) }));
  });
}

// The person's hand on the card: out (until the reader shows it empty), in.
export function pullCard() {
  execFileSync(ctl, [control, 'pull'], { stdio: 'ignore' });
  execFileSync(wait, ['--timeout', '10', '--absent', reader], { stdio: 'ignore' });
}

export function insertCard() {
  execFileSync(ctl, [control, 'insert'], { stdio: 'ignore' });
  execFileSync(wait, ['--timeout', '10', '--present', reader], { stdio: 'ignore' });
}

// The bank's async example page, which runs its whole session at once.
export function examplePage(env) {
  return env.url(config.allowedHost, `/atm/webatm_atm_async.html?reader=${encodeURIComponent(reader)}`);
}

// The page's summary and step lines once it shows a summary.
export async function pageOutcome(page, timeoutMs = 30000) {
  await page.waitForFunction(() => document.getElementById('summary')?.textContent, { timeout: timeoutMs, polling: 100 });
  return page.evaluate(() => ({ summary: document.getElementById('summary').textContent,
                                step: document.getElementById('step').textContent }));
}
