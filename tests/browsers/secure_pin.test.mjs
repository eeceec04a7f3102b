// Secure PIN entry in Chromium: the async example page's whole session
// with ?pinEntry=1, the PIN typed in the card service's PIN window (by the
// headless person; the window itself is shown under Xvfb by
// native_host_pin_window), through the extension and the native host. The
// host runs between two recorders: no byte that crossed between the
// extension and the host, no line of the host's log or standard error, and
// no value of any property the page could read after any call holds the
// PIN in any form.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { PERSON, config, freshCard, openBrowser, reader } from './lib/setup.mjs';
import { runSession } from './lib/session.mjs';
import { assertHostRecordingsHoldNoPin, assertNoPin, propertyReads, recordPropertyReads, recordedHost }
  from './lib/secure_pin_checks.mjs';

// The card whose PIN occurs nowhere else in the session.
const PIN = '135790';
const recording = recordedHost({ WEBATM_PERSON: `${PERSON};pin=${PIN}` });
let env;

before(async () => {
  freshCard();
  const ctl = process.env.WEBATM_CARDSIM_CTL;
  const control = process.env.WEBATM_E2E_CONTROL;
  execFileSync(ctl, [control, 'pull'], { stdio: 'ignore' });
  execFileSync(ctl, [control, 'insert', join(process.env.WEBATM_E2E_PROFILES, 'wrong-pin.card')], { stdio: 'ignore' });
  execFileSync(join(config.build, 'tests', 'cardsim', 'webatm-pcsc-wait'), ['--timeout', '10', '--present', reader]);
  env = await openBrowser(recording.browserOptions);
});
after(async () => {
  await env?.close();
  recording.remove();
  freshCard();
});

test('the whole session with the PIN typed in the PIN window, and the PIN nowhere outside it', async () => {
  const url = env.url(config.allowedHost, `/atm/webatm_atm_async.html?reader=${encodeURIComponent(reader)}&pinEntry=1`);
  recordPropertyReads(env.browser);
  const { page, summary } = await runSession(env.browser, url, env.lines);
  const transcript = env.lines.join('\n');
  assert.equal(summary, '交易完成', transcript);

  assert.match(transcript, /^set PinEntry = 1$/m);
  assert.match(transcript, /^call VerifyPIN\(\) = 0: success\n {5}uiSW12 = 36864 = 0x9000: /m);
  assert.match(transcript, /^call FiscCardTransfer\(\) = 0: success\n {5}uiSW12 = 36864 = 0x9000: /m);
  assert.match(transcript, /^server POST verify tac=[0-9A-F]{16}&data=ORDER0001&mac=[0-9A-F]{64} -> 200: MAC verified/m);
  assert.doesNotMatch(transcript, /^set (Pin|baBuf) /m, 'the page gives no PIN');
  assert.equal(await page.evaluate(() => document.getElementById('pin')), null, 'the page has no PIN field');

  const reads = await propertyReads(page);
  const calls = reads.map((r) => r.after);
  for (const method of ['ConnectCard', 'VerifyPIN', 'FiscCardInquiry', 'FiscCardTransfer'])
    assert.ok(calls.includes(method), `the properties were read after ${method}: ${calls}`);
  assertNoPin(PIN, 'the properties the page read', Buffer.from(JSON.stringify(reads)));
  assert.match(JSON.stringify(reads), /"account0":"0000123456789012"/, 'the reads saw the card');

  await page.close();
  assertHostRecordingsHoldNoPin(PIN, recording);
});
