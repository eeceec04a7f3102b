// The extension the installed package offers, in a headed browser under a
// window manager: no extension is loaded, the browser finds the package's
// offer itself (inside offered_session.sh's private mount namespace, where
// the package's files lie over the system's). WEBATM_OFFER_STAGE says what
// the package did to Chromium's profile (WEBATM_OFFER_PROFILE, kept
// between the stages), or that Firefox runs:
//   installed  the extension comes in, and the async example page runs its
//              whole session through it and the package's host, the person
//              doing the presence checks in the host's real windows
//   upgraded   a package of a higher version: the extension has that version
//   removed    no package: the extension is gone
//   firefox    the package's postinst entered the add-on in Firefox's
//              policies: a fresh Firefox profile installs it (an unsigned
//              build's add-on, which the profile allows) and runs the session
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { config, freshCard, openBrowser, reader } from './lib/setup.mjs';
import { hostPids, waitUntil } from './lib/processes.mjs';
import { runSession } from './lib/session.mjs';
import { SESSION_CALLS, checkSession } from './lib/session_checks.mjs';
import { doPresenceChecks } from './lib/window_person.mjs';
import { startWindowManager } from './lib/desktop.mjs';

const stage = process.env.WEBATM_OFFER_STAGE;
const id = process.env.WEBATM_OFFER_ID;
const shots = process.env.WEBATM_OFFER_SHOTS;
const packageHost = '/usr/lib/mozilla/webatm/webatm-host';
mkdirSync(shots, { recursive: true });
// The package's own settings: its allowed host, and the bank tool of its build for its MAC key.
config.allowedHost = process.env.WEBATM_OFFER_HOST;
config.siteHosts = [config.allowedHost];
config.bank = process.env.WEBATM_OFFER_BANK;
let env, openbox;

before(async () => {
  openbox = await startWindowManager();
  freshCard();
  env = await openBrowser({ family: stage === 'firefox' ? 'firefox' : 'chromium', hostPath: null,
                            launch: { headed: true, offered: true, profile: process.env.WEBATM_OFFER_PROFILE } });
});
after(async () => {
  await env?.close();
  openbox?.kill();
});

// The offered extension's version (null: none) once it is `want`, or the
// last one seen when it does not come to that within timeoutMs: the
// browser takes in, updates and removes an offered extension a moment
// after its start.
async function extensionVersion(want, timeoutMs) {
  let version = null;
  await waitUntil(async () => {
    // A tab of its own each time, closed again: a page of the extension
    // left open holds back its update.
    const page = await env.browser.newPage();
    try {
      const answer = await page.goto(`chrome-extension://${id}/manifest.json`);
      version = answer && answer.ok() ? JSON.parse(await answer.text()).version : null;
    } catch { version = null; }
    await page.close();
    if (version !== want) await new Promise((resolve) => setTimeout(resolve, 500));
    return version === want;
  }, timeoutMs);
  return version;
}

function shot(name) {
  execFileSync('import', ['-window', 'root', join(shots, name)]);
}

// The whole session of the async example page through the offered
// extension and the package's host, the person at the host's windows.
async function offeredSession(browserName) {
  const ctl = (command) => execFileSync(process.env.WEBATM_CARDSIM_CTL, [process.env.WEBATM_E2E_CONTROL, command]);
  const wait = (state) => execFileSync(join(config.build, 'tests', 'cardsim', 'webatm-pcsc-wait'),
                                       ['--timeout', '10', state, reader]);
  const card = { pull: () => { ctl('pull'); wait('--absent'); }, insert: () => { ctl('insert'); wait('--present'); } };
  const url = env.url(config.allowedHost, `/atm/webatm_atm_async.html?reader=${encodeURIComponent(reader)}`);
  const browserPid = env.browser.process().pid;
  const [{ summary }, steps] = await Promise.all([
    runSession(env.browser, url, env.lines, { timeoutMs: 120000 }),
    doPresenceChecks({ hostPid: () => hostPids(browserPid, packageHost)[0], shots, card, name: browserName }),
  ]);
  shot(`offered-${browserName}-session.png`);
  const transcript = env.lines.join('\n');
  assert.equal(summary, '交易完成', `${transcript}\n${steps.join('\n')}`);
  checkSession(env.lines, SESSION_CALLS);
  assert.equal(steps.length, 2, steps.join('\n'));
}

if (stage === 'installed') {
  test('the offered extension comes in and runs the whole session with the package host', async () => {
    assert.equal(await extensionVersion(process.env.WEBATM_OFFER_VERSION, 30000), process.env.WEBATM_OFFER_VERSION,
                 'the offered extension did not come in');
    const page = await env.browser.newPage();
    await page.goto('chrome://extensions');
    await new Promise((resolve) => setTimeout(resolve, 1000));
    shot('offered-chromium-extensions.png');
    await page.close();
    await offeredSession('chromium');
  });
} else if (stage === 'firefox') {
  test('Firefox installs the add-on of the policy entry and runs the whole session with the package host', async () => {
    await offeredSession('firefox');
    // The add-ons page as the customer opens it (no driver may open it): typed into the address bar.
    const windows = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(env.browser.process().pid)],
                                 { encoding: 'utf8' }).split('\n').filter(Boolean);
    execFileSync('xdotool', ['windowactivate', '--sync', windows.at(-1), 'key', '--clearmodifiers', 'ctrl+l',
                             'type', '--delay', '20', 'about:addons']);
    execFileSync('xdotool', ['key', 'Return']);
    await new Promise((resolve) => setTimeout(resolve, 2000));
    // Its "Extensions" list: the puzzle piece in the side bar (the window fills the private screen).
    execFileSync('xdotool', ['mousemove', '55', '257', 'click', '1']);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    shot('offered-firefox-addons.png');
    // And its settings, which tell of the policy.
    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+l', 'type', '--delay', '20', 'about:preferences']);
    execFileSync('xdotool', ['key', 'Return']);
    await new Promise((resolve) => setTimeout(resolve, 2000));
    shot('offered-firefox-settings.png');
  });
} else if (stage === 'upgraded') {
  test('a package of a higher version brings the extension of that version', async () => {
    const want = process.env.WEBATM_OFFER_VERSION;
    assert.equal(await extensionVersion(want, 30000), want);
  });
} else {
  test('the package removed, the offered extension goes', async () => {
    // Gone from the profile (its files deleted), not merely not loaded yet.
    const installed = join(process.env.WEBATM_OFFER_PROFILE, 'Default', 'Extensions', id);
    assert.notEqual(await waitUntil(() => !existsSync(installed), 30000), null, `${installed} is still there`);
    assert.equal(await extensionVersion(null, 5000), null, 'the extension still answers');
  });
}
