// Secure PIN entry on the reader's PIN pad in headed Chromium under
// openbox: the async example page's whole session with ?pinEntry=2 in the
// emulated PIN-pad reader (pinpad_reader/, in a pcscd of this test's own:
// run-with-pinpad.sh), the person typing the PIN on the pad's keys at each
// prompt, through the extension and the native host; a screenshot of the
// page at the end. No byte between the extension and the
// host, no line of the host's log and no property the page could read
// after any call holds the PIN in any form.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { PERSON, config, openBrowser, reader } from './lib/setup.mjs';
import { screenshot, startWindowManager } from './lib/desktop.mjs';
import { runSession } from './lib/session.mjs';
import { assertHostRecordingsHoldNoPin, assertNoPin, propertyReads, recordPropertyReads, recordedHost }
  from './lib/secure_pin_checks.mjs';

// The card whose PIN occurs nowhere else in the session.
const PIN = '135790';
const ctl = process.env.WEBATM_CARDSIM_CTL;
const keys = process.env.WEBATM_PINPAD_KEYS;
const recording = recordedHost({ WEBATM_PERSON: PERSON });
const shots = join(config.build, 'tests', 'browsers', 'screenshots');
let env;
let padPerson;
let openbox;

const entriesOnThePad = () => Number(execFileSync(ctl, [keys, 'entries'], { encoding: 'utf8' }).trim().split(' ')[1]);

before(async () => {
  const control = process.env.WEBATM_E2E_CONTROL;
  execFileSync(ctl, [control, 'pull'], { stdio: 'ignore' });
  execFileSync(join(config.build, 'tests', 'cardsim', 'webatm-pcsc-wait'), ['--timeout', '10', '--absent', reader]);
  execFileSync(ctl, [control, 'insert', join(process.env.WEBATM_E2E_PROFILES, 'wrong-pin.card')], { stdio: 'ignore' });
  execFileSync(join(config.build, 'tests', 'cardsim', 'webatm-pcsc-wait'), ['--timeout', '10', '--present', reader]);
  padPerson = spawn(join(config.root, 'pinpad_reader', 'pad-person.sh'), [ctl, keys, PIN], { stdio: 'ignore' });
  mkdirSync(shots, { recursive: true });
  openbox = await startWindowManager();
  env = await openBrowser({ ...recording.browserOptions, launch: { headed: true } });
});
after(async () => {
  padPerson?.kill();
  await env?.close();
  openbox?.kill();
  recording.remove();
});

test('the whole session with the PIN typed on the reader\'s pad, and the PIN nowhere outside it', async () => {
  const entriesBefore = entriesOnThePad();
  const url = env.url(config.allowedHost, `/atm/webatm_atm_async.html?reader=${encodeURIComponent(reader)}&pinEntry=2`);
  recordPropertyReads(env.browser);
  const { page, summary } = await runSession(env.browser, url, env.lines, { timeoutMs: 120000 });
  const transcript = env.lines.join('\n');
  assert.equal(summary, '交易完成', transcript);
  screenshot(join(shots, 'headed-chromium-pin-pad-session.png'));

  assert.match(transcript, /^set PinEntry = 2$/m);
  assert.match(transcript, /^call VerifyPIN\(\) = 0: success\n {5}uiSW12 = 36864 = 0x9000: /m);
  assert.match(transcript, /^call FiscCardTransfer\(\) = 0: success\n {5}uiSW12 = 36864 = 0x9000: /m);
  assert.match(transcript, /^server POST verify tac=[0-9A-F]{16}&data=ORDER0001&mac=[0-9A-F]{64} -> 200: MAC verified/m);
  assert.doesNotMatch(transcript, /^set (Pin|baBuf) /m, 'the page gives no PIN');
  // VerifyPIN, the inquiry's check, the transfer's check before the card is
  // pulled and after it is put back: each on the pad.
  assert.equal(entriesOnThePad() - entriesBefore, 4, transcript);

  const reads = await propertyReads(page);
  for (const method of ['ConnectCard', 'VerifyPIN', 'FiscCardInquiry', 'FiscCardTransfer'])
    assert.ok(reads.some((r) => r.after === method), `the properties were read after ${method}`);
  assertNoPin(PIN, 'the properties the page read', Buffer.from(JSON.stringify(reads)));
  await page.close();
  assertHostRecordingsHoldNoPin(PIN, recording);
});
