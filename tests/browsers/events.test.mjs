// The card service's events with the real pcscd and the emulated card: a
// pull fires cardremoved, an insert cardinserted, pcscd restarted (its
// readers gone and back) readerschange removed and added, over the plug-in
// in the stand-in and over the extension in this browser. Each event's
// delay after the move is printed.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { browserForTests, config, reader } from './lib/setup.mjs';
import { runInStandIn, unnumbered } from './lib/stand_in.mjs';

const shared = browserForTests();
const control = process.env.WEBATM_E2E_CONTROL;
const spare = process.env.WEBATM_E2E_SPARE_READER ?? 'Virtual PCD 00 01';

function restartPcscd() {
  execFileSync(join(config.root, 'tests', 'e2e', 'harness', 'pcscd-harness.sh'),
    ['restart-pcscd', '--dir', dirname(control), '--wait-tool', join(config.build, 'tests', 'cardsim', 'webatm-pcsc-wait')],
    { stdio: 'ignore' });
}

test('over the plug-in in the stand-in: pull, insert and pcscd restarted fire their events', async () => {
  const run = await runInStandIn('events.html', { query: '?drive=1', server: 'card_server.sh' });
  assert.equal(run.status, 0, run.stderr);
  const lines = unnumbered(run.out);
  console.log(lines.join('\n'));
  const after = String.raw` after \d+ ms`;
  const expected = [/^watching true$/, new RegExp(`^pull: cardremoved ${reader}${after}$`),
                    new RegExp(`^insert: cardinserted ${reader}${after}$`),
                    new RegExp(`^restart: readerschange removed (${reader}|${spare})${after}$`),
                    new RegExp(`^restart: readerschange added (${reader}|${spare})${after}$`), /^done$/];
  assert.equal(lines.length, expected.length, lines.join('\n'));
  expected.forEach((pattern, i) => assert.match(lines[i], pattern));
});

test('over the extension: pull, insert and pcscd restarted fire their events', async () => {
  const page = await shared.env.browser.newPage();
  await page.goto(shared.env.url(config.allowedHost, '/test/events.html'));
  await page.waitForFunction('window.watching === true', { timeout: 10000 });
  const heard = (type, change, since) => page.waitForFunction(
    (t, c, s) => window.events.find((e) => e.type === t && (!c || e.change === c) && e.at >= s),
    { timeout: 10000 }, type, change, since).then((handle) => handle.jsonValue());
  for (const [action, type] of [['pull', 'cardremoved'], ['insert', 'cardinserted']]) {
    const since = Date.now();
    execFileSync(process.env.WEBATM_CARDSIM_CTL, [control, action], { stdio: 'ignore' });
    const event = await heard(type, undefined, since);
    assert.equal(event.reader, reader);
    console.log(`${action}: ${type} ${event.reader} after ${event.at - since} ms`);
  }
  const since = Date.now();
  restartPcscd();
  for (const change of ['removed', 'added']) {
    const event = await heard('readerschange', change, since);
    assert.ok([reader, spare].includes(event.reader), event.reader);
    console.log(`restart: readerschange ${change} ${event.reader} after ${event.at - since} ms`);
  }
  const events = await page.evaluate(() => window.events);
  assert.ok(events.every((e) => Object.keys(e).every((k) => ['type', 'reader', 'change', 'at'].includes(k))));
  await page.close();
});
