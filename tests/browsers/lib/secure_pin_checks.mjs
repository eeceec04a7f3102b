// What the secure PIN entry tests look for: every form in which a PIN could
// travel, a check that a recording holds none of them, a recorder of every
// property the page can read after each call, and a native host between two
// recorders (recording_host.sh).
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PROPERTIES } from '../../../pagelib/webatm.js';
import { config } from './setup.mjs';

// Every form in which the PIN could travel.
export function pinForms(pin) {
  const block = (pin + 'F'.repeat(16)).slice(0, 16);
  const blockBytes = Buffer.from(block, 'hex');
  return [
    ['digits', Buffer.from(pin)],
    ['PIN block, hex', Buffer.from(block)],
    ['PIN block, lower-case hex', Buffer.from(block.toLowerCase())],
    ['PIN block, bytes', blockBytes],
    ['PIN block, base64', Buffer.from(blockBytes.toString('base64'))],
    ['digits, one by one', Buffer.from(JSON.stringify([...pin].map(Number)))],
    ['digits, UTF-16', Buffer.from(pin, 'utf16le')],
  ];
}

// bytes holds none of them (and is no empty recording, which would hold none trivially).
export function assertNoPin(pin, what, bytes, { mayBeEmpty = false } = {}) {
  if (!mayBeEmpty) assert.ok(bytes.length > 0, `${what}: nothing recorded`);
  for (const [form, needle] of pinForms(pin)) assert.equal(bytes.indexOf(needle), -1, `${what} holds the PIN (${form})`);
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
  // The transcript's watcher (which runs after this) wraps its trace in
  // this recorder.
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
  (window.webatmTraceWrappers ??= []).push((next) => { traced = next; return recording; });
}

// Every page the browser opens from now on records its property reads.
export function recordPropertyReads(browser) {
  const original = browser.newPage.bind(browser);
  browser.newPage = async () => {
    const page = await original();
    await page.evaluateOnNewDocument(propertyRecorder, PROPERTIES);
    return page;
  };
}

// What the page read after its calls: every property after each of them.
export async function propertyReads(page) {
  const reads = await page.evaluate(() => window.webatmPropertyReads);
  assert.equal(Object.keys(reads[0].values).length, PROPERTIES.length);
  return reads;
}

// A folder for the recordings and the options of openBrowser that put the
// native host between the recorders, with its log in the folder too.
export function recordedHost(hostEnv = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'webatm-recorded-'));
  return {
    dir,
    read: (name) => readFileSync(join(dir, name)),
    browserOptions: {
      hostPath: join(dirname(fileURLToPath(import.meta.url)), 'recording_host.sh'),
      hostEnv: { WEBATM_RECORD_DIR: dir, WEBATM_RECORDED_HOST: config.host, WEBATM_HOST_LOG: join(dir, 'host.log'),
                 ...hostEnv },
    },
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

// Neither direction between the extension and the host, nor the host's log
// or standard error, holds the PIN.
export function assertHostRecordingsHoldNoPin(pin, recording) {
  const fromHost = recording.read('from-host');
  const toHost = recording.read('to-host');
  assert.ok(fromHost.includes('"uiSW12":36864'), 'the recording holds the host\'s answers');
  assert.ok(toHost.includes('"method":"VerifyPIN"'), 'the recording holds the page\'s calls');
  assertNoPin(pin, 'the bytes from the extension to the host', toHost);
  assertNoPin(pin, 'the bytes from the host to the extension', fromHost);
  assertNoPin(pin, 'the host\'s log', recording.read('host.log'));
  assertNoPin(pin, 'the host\'s standard error', recording.read('host-stderr'), { mayBeEmpty: true });
}
