// Our windows as a customer meets them, in headed Chromium with the host's
// real GTK windows under openbox, the card pulled and inserted through its
// control and our windows clicked with xdotool: the alert after a countdown
// that ran out leaves the screen within 500 ms of its OK (screenshots
// before and after), and the confirmation window asked to minimise stays
// on screen.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as delay } from 'node:timers/promises';
import { waitUntil } from '../browsers/lib/processes.mjs';
import {
  ALERT, CONFIRMATION, COUNTDOWN, click, inWindowTree, managedWindows, minimize, screenshot, visibleWindows,
  waitForWindow, windowInfo,
} from './lib/desktop.mjs';
import { examplePage, family, headedBrowser, insertCard, pageOutcome, pullCard, shots } from './lib/headed.mjs';

const shared = headedBrowser();
const shot = (name) => screenshot(join(shots, `${family}-${name}.png`));

// The example page in a tab of its own until `body` is done with it; closing
// the tab ends its host, so a failure leaves the card free for the next test.
async function onExamplePage(body) {
  const page = await shared.env.browser.newPage();
  try {
    await page.goto(examplePage(shared.env));
    await body(page);
  } finally {
    await page.close();
    await waitUntil(() => shared.hosts().length === 0, 5000);
  }
}

test('the alert after the countdown ran out is gone within 500 ms of its OK', () => onExamplePage(async (page) => {
  assert.ok(await waitForWindow(COUNTDOWN, 60000), 'the countdown did not show');
  // Nobody pulls the card: after 15 seconds the countdown ends in the alert.
  const alert = await waitForWindow(ALERT, 40000);
  assert.ok(alert, 'no alert after the countdown');
  assert.notEqual(await waitUntil(() => managedWindows().includes(alert), 5000), null, 'the window manager has not taken the alert');
  shot('alert-before-ok');
  const at = windowInfo(alert);
  click(at.x + Math.round(at.width / 2), at.y + at.height - 18);  // the one button, along the bottom
  const took = await waitUntil(() => !managedWindows().includes(alert) && !inWindowTree(alert), 500);
  shot('alert-after-ok');
  assert.notEqual(took, null, 'the alert is still there 500 ms after its OK');
  console.log(`the alert gone ${took.toFixed(0)} ms after its OK`);
  const outcome = await pageOutcome(page);
  // The alert said 2002; the page is told the transfer was abandoned.
  assert.match(outcome.step, /1015/, JSON.stringify(outcome));
  assert.deepEqual(visibleWindows(), []);
}));

test('the confirmation window asked to minimise stays viewable', () => onExamplePage(async (page) => {
  assert.ok(await waitForWindow(COUNTDOWN, 60000),
            `the countdown did not show: ${await page.evaluate(() => document.body.innerText)}`);
  pullCard();
  await delay(1500);  // out for one of the countdown's one-second looks
  insertCard();
  const confirm = await waitForWindow(CONFIRMATION, 30000);
  assert.ok(confirm, 'the confirmation window did not show');
  assert.notEqual(await waitUntil(() => managedWindows().includes(confirm), 5000), null);
  minimize(confirm);
  // The window manager iconifies it; it is shown again at once. A second
  // later it is on screen, not iconified.
  await delay(1000);
  shot('confirmation-after-minimise');
  const state = windowInfo(confirm);
  assert.ok(state.viewable && !state.iconic, `the confirmation window was lost: ${JSON.stringify(state)}`);
  // Cancel, along its fixed place: (270, 235, 50, 30) from the bottom-left of the 350-high content.
  click(state.x + 270 + 25, state.y + 350 - 235 - 15);
  const outcome = await pageOutcome(page);
  assert.match(outcome.step, /1015/, JSON.stringify(outcome));
}));
