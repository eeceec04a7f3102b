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
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { PROPERTIES } from '../../pagelib/webatm.js';
import { PERSON, config, freshCard, openBrowser, reader } from './lib/setup.mjs';
import { runSession } from './lib/session.mjs';

// The card whose PIN occurs nowhere else in the session.
const PIN = '135790';
const recordings = mkdtempSync(join(tmpdir(), 'webatm-recorded-'));
const hostLog = join(recordings, 'host.log');
let env;

// Every form in which the PIN could travel.
function pinForms() {
  const block = (PIN + 'F'.repeat(16)).slice(0, 16);
  const blockBytes = Buffer.from(block, 'hex');
  return [
    ['digits', Buffer.from(PIN)],
    ['PIN block, hex', Buffer.from(block)],
    ['PIN block, lower-case hex', Buffer.from(block.toLowerCase())],
    ['PIN block, bytes', blockBytes],
    ['PIN block, base64', Buffer.from(blockBytes.toString('base64'))],
    ['digits, one by one', Buffer.from(JSON.stringify([...PIN].map(Number)))],
    ['digits, UTF-16', Buffer.from(PIN, 'utf16le')],
  ];
}

function assertNoPin(what, bytes) {
  assert.ok(bytes.length > 0, `${what}: nothing recorded`);
  for (const [form, needle] of pinForms()) assert.equal(bytes.indexOf(needle), -1, `${what} holds the PIN (${form})`);
}

// In the page before its scripts: every card service object the library
// makes is kept (it extends EventTarget), and after every call of the page
// each of the properties is read from it, as any script of the page can.
function propertyRecorder(names) {
  const Original = EventTarget;
  window.webatmServices = [];
  window.EventTarget = class extends Original {
    constructor(...args) {
      super(...args);
      window.webatmServices.push(this);
    }
  };
  window.webatmPropertyReads = [];
  // The transcript's watcher sets webatmTrace after this runs: it is
  // wrapped whenever it is set.
  let traced = () => {};
  let reading = false;
  const recording = (event) => {
    if (reading) return;
    traced(event);
    if (event.type !== 'call') return;
    reading = true;
    for (const service of window.webatmServices.filter((s) => 'uiSW12' in s)) {
      const values = {};
      for (const name of names) {
        try { values[name] = service[name]; } catch (error) { values[name] = `(refused: ${error.message})`; }
      }
      window.webatmPropertyReads.push({ after: event.method, values });
    }
    reading = false;
  };
  Object.defineProperty(window, 'webatmTrace', { get: () => recording, set: (f) => { traced = f; } });
}

before(async () => {
  freshCard();
  const ctl = process.env.WEBATM_CARDSIM_CTL;
  const control = process.env.WEBATM_E2E_CONTROL;
  execFileSync(ctl, [control, 'pull'], { stdio: 'ignore' });
  execFileSync(ctl, [control, 'insert', join(process.env.WEBATM_E2E_PROFILES, 'wrong-pin.card')], { stdio: 'ignore' });
  execFileSync(join(config.build, 'tests', 'cardsim', 'webatm-pcsc-wait'), ['--timeout', '10', '--present', reader]);
  env = await openBrowser({
    hostPath: join(dirname(fileURLToPath(import.meta.url)), 'lib', 'recording_host.sh'),
    hostEnv: { WEBATM_PERSON: `${PERSON};pin=${PIN}`, WEBATM_RECORD_DIR: recordings,
               WEBATM_RECORDED_HOST: config.host, WEBATM_HOST_LOG: hostLog },
  });
});
after(async () => {
  await env?.close();
  rmSync(recordings, { recursive: true, force: true });
  freshCard();
});

test('the whole session with the PIN typed in the PIN window, and the PIN nowhere outside it', async () => {
  const url = env.url(config.allowedHost, `/atm/webatm_atm_async.html?reader=${encodeURIComponent(reader)}&pinEntry=1`);
  const original = env.browser.newPage.bind(env.browser);
  env.browser.newPage = async () => {
    const page = await original();
    await page.evaluateOnNewDocument(propertyRecorder, PROPERTIES);
    return page;
  };
  const { page, summary } = await runSession(env.browser, url, env.lines);
  const transcript = env.lines.join('\n');
  assert.equal(summary, '交易完成', transcript);

  assert.match(transcript, /^set PinEntry = 1$/m);
  assert.match(transcript, /^call VerifyPIN\(\) = 0: success\n {5}uiSW12 = 36864 = 0x9000: /m);
  assert.match(transcript, /^call FiscCardTransfer\(\) = 0: success\n {5}uiSW12 = 36864 = 0x9000: /m);
  assert.match(transcript, /^server POST verify tac=[0-9A-F]{16}&data=ORDER0001&mac=[0-9A-F]{64} -> 200: MAC verified/m);
  assert.doesNotMatch(transcript, /^set (Pin|baBuf) /m, 'the page gives no PIN');
  assert.equal(await page.evaluate(() => document.getElementById('pin')), null, 'the page has no PIN field');

  const reads = await page.evaluate(() => window.webatmPropertyReads);
  const calls = reads.map((r) => r.after);
  for (const method of ['ConnectCard', 'VerifyPIN', 'FiscCardInquiry', 'FiscCardTransfer'])
    assert.ok(calls.includes(method), `the properties were read after ${method}: ${calls}`);
  assert.equal(Object.keys(reads[0].values).length, PROPERTIES.length);
  assertNoPin('the properties the page read', Buffer.from(JSON.stringify(reads)));
  assert.match(JSON.stringify(reads), /"account0":"0000123456789012"/, 'the reads saw the card');

  await page.close();
  const fromHost = readFileSync(join(recordings, 'from-host'));
  const toHost = readFileSync(join(recordings, 'to-host'));
  assert.ok(fromHost.includes('"uiSW12":36864'), 'the recording holds the host\'s answers');
  assert.ok(toHost.includes('"method":"VerifyPIN"'), 'the recording holds the page\'s calls');
  assertNoPin('the bytes from the extension to the host', toHost);
  assertNoPin('the bytes from the host to the extension', fromHost);
  assertNoPin('the host\'s log', readFileSync(hostLog));
  const stderr = readFileSync(join(recordings, 'host-stderr'));
  for (const [form, needle] of pinForms()) assert.equal(stderr.indexOf(needle), -1, `the host's standard error holds the PIN (${form})`);
});
