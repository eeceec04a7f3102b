// What every browser test needs: the build's settings and places, the bank's
// site over https with a fresh test certificate, the emulated card of the
// test pcscd, and a browser of the family with the extension and the host.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { launchChromium, launchFirefox } from './browsers.mjs';
import { hostPids } from './processes.mjs';
import { makeAuthoritySignedCertificate, makeCertificate } from './certificate.mjs';
import { startSite } from './site.mjs';

export const config = JSON.parse(readFileSync(process.env.WEBATM_BROWSER_TEST_CONFIG, 'utf8'));
// The browser the test runs in: chromium (default) or firefox.
export const family = process.env.WEBATM_BROWSER_FAMILY ?? 'chromium';
export const reader = process.env.WEBATM_E2E_READER ?? 'Virtual PCD 00 00';
const control = process.env.WEBATM_E2E_CONTROL;
// The scripted person of the transfer's presence checks: pulls the card at
// the countdown's 3rd second, inserts it at the 6th, moves and confirms.
export const PERSON = 'countdown=pull@3,insert@6;confirm=move,confirm';

// The emulated card's log and process, beside its control socket.
export const cardLog = control ? join(dirname(control), 'card0.log') : null;
export function cardPid() {
  return Number(readFileSync(join(dirname(control), 'card0.pid'), 'utf8'));
}

// A fresh default card (PIN 123456) in the test reader: an earlier test of
// the pcscd fixture may have left it pulled, swapped or with tries used up.
export function freshCard() {
  const ctl = process.env.WEBATM_CARDSIM_CTL;
  if (!ctl || !control) return;
  const wait = join(config.build, 'tests', 'cardsim', 'webatm-pcsc-wait');
  execFileSync(ctl, [control, 'pull'], { stdio: 'ignore' });
  execFileSync(wait, ['--timeout', '10', '--absent', reader], { stdio: 'ignore' });
  execFileSync(ctl, [control, 'insert', join(process.env.WEBATM_E2E_PROFILES, 'default.card')], { stdio: 'ignore' });
  execFileSync(wait, ['--timeout', '10', '--present', reader], { stdio: 'ignore' });
}

// options: { family: 'chromium'|'firefox', port, hostPath, allowedExtension, extraExtensions, extensionDir, hostEnv,
//            launch (more options of the browser's launch, browsers.mjs),
//            trustedAuthority (the site's certificate signed by an authority the browser trusts),
//            cacheControl (of the site's pages, site.mjs), atmPages (the folder served under /atm/) }
export async function openBrowser(options = {}) {
  const browserFamily = options.family ?? family;
  const dir = mkdtempSync(join(tmpdir(), 'webatm-site-'));
  const certificate = options.trustedAuthority ? makeAuthoritySignedCertificate(dir, config.siteHosts)
                                               : makeCertificate(dir, config.siteHosts);
  const lines = [];
  const site = await startSite({
    root: config.root, testPages: join(dirname(fileURLToPath(import.meta.url)), '..', 'pages'), certificate,
    bankServer: config.bankServer, bank: config.bank, port: options.port, cacheControl: options.cacheControl,
    atmPages: options.atmPages,
    onServer: (line) => lines.push(line) });
  const launch = browserFamily === 'firefox' ? launchFirefox : launchChromium;
  let opened;
  try {
    opened = await launch({ ...options.launch, config, site, certificate, hostPath: options.hostPath,
      allowedExtension: options.allowedExtension, extraExtensions: options.extraExtensions,
      extensionDir: options.extensionDir,
      hostEnv: { WEBATM_PERSON: PERSON, ...(control ? { WEBATM_CARDSIM_CONTROL: control } : {}), ...options.hostEnv } });
  } catch (error) {
    await site.close();
    throw error;
  }
  return {
    browser: opened.browser,
    // The transcript: the bank server's lines, and the page's where a test adds them.
    lines,
    // The address of a page of the site under that host.
    url: (host, path) => `${opened.origin(host)}${path}`,
    close: async () => {
      await opened.close();
      await site.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A browser of the test's family for all tests of a file, with a fresh
// card in the reader: opened before them, closed after. `hosts()` gives the native hosts it runs.
export function browserForTests() {
  const shared = { env: null, hosts: () => hostPids(shared.env.browser.process().pid, config.host) };
  before(async () => {
    freshCard();
    shared.env = await openBrowser({ family });
  });
  after(async () => { await shared.env?.close(); });
  return shared;
}
