// A page that goes away lets the card go, in headed Chromium and Firefox
// (WEBATM_BROWSER_FAMILY) with the host's real windows: a page holding the
// card left by a link, by Back, by a reload, and the example page left by a
// typed address while its countdown shows. Each time another program gets
// the card exclusively within one second, and no window of ours is left.
// A page shown again by Back gets a new host at its next call.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { waitUntil } from '../browsers/lib/processes.mjs';
import { COUNTDOWN, visibleWindows, waitForWindow } from './lib/desktop.mjs';
import { cardFreeWithin, config, examplePage, family, headedBrowser, reader } from './lib/headed.mjs';

const shared = headedBrowser();
let page;
const probe = (name) => shared.env.url(config.allowedHost, `/test/probe.html?${name}`);

// Connects the reader and the card from the page (a new card service where
// the page has none yet); the card is then held: nobody else gets it.
async function holdCard() {
  await page.waitForFunction('window.probeReady === true');
  const results = await page.evaluate(async (name) => {
    try {
      window.atm ??= await window.webatm.connect({ extensionTimeout: 2000 });
      const results = [await atm.ConnectReader(), await atm.ListReaders()];
      atm.baReaderName = name;
      results.push(await atm.ConnectCard());
      return results;
    } catch (error) {
      return `${error.code}: ${error.message}`;
    }
  }, reader);
  assert.deepEqual(results, [0, 0, 0]);
  assert.equal((await cardFreeWithin(300)).free, false, 'the page holds the card');
}

// Leaves the page as `leave` does; within one second of it the card is
// free for another program and the page's host has ended (so it cannot
// take the card again: during the countdown the card is not held, and a
// host left running would reconnect it when the countdown ends), and no
// window of ours stays.
async function leaving(what, leave) {
  const start = performance.now();
  const freed = cardFreeWithin(1000);
  await leave();
  const { free, took } = await freed;
  assert.ok(free, `${what}: the card is still held one second after leaving the page`);
  const ended = await waitUntil(() => shared.hosts().length === 0, Math.max(0, start + 1000 - performance.now()));
  assert.notEqual(ended, null, `${what}: the page's host still runs one second after leaving the page`);
  assert.deepEqual(visibleWindows(), [], `${what}: a window of ours is still on screen`);
  console.log(`${family}: ${what}: the card free for another program ${took} ms after, ` +
              `the host ended ${Math.round(performance.now() - start)} ms after`);
}

test('a link, Back and a reload each let the card go; the page shown again works on a new host', async () => {
  page = await shared.env.browser.newPage();
  await page.goto(probe('first'));
  await holdCard();
  await page.evaluate((href) => {
    const link = document.createElement('a');
    link.id = 'next';
    link.href = href;
    link.textContent = 'next';
    document.body.append(link);
  }, probe('second'));
  await leaving('a link followed', () => Promise.all([page.waitForNavigation(), page.click('#next')]));

  await holdCard();
  // The page's own history.back(): a page from the back-forward cache fires
  // no load, which the driver's goBack() would wait for.
  await leaving('Back', async () => {
    await page.evaluate(() => { history.back(); });
    const back = await waitUntil(() => page.evaluate(() => location.search === '?first').catch(() => false), 10000);
    assert.notEqual(back, null, 'Back did not bring the first page');
  });
  // Shown again (from the back-forward cache, where the browser keeps it):
  // its next call gets a new host.
  const cached = await page.evaluate(() => window.atm !== undefined);
  console.log(`${family}: the first page came back ${cached ? 'from the back-forward cache' : 'loaded anew'}`);
  await holdCard();

  await leaving('a reload', async () => {
    await page.evaluate(() => { location.reload(); });
    const reloaded = await waitUntil(() => page.evaluate(() => window.probeReady === true && window.atm === undefined)
      .catch(() => false), 10000);
    assert.notEqual(reloaded, null, 'the page did not load again');
  });
});

test('the page left by a typed address while its countdown shows: the countdown goes, the card is free', async () => {
  await page.goto(examplePage(shared.env));
  assert.ok(await waitForWindow(COUNTDOWN, 60000), 'the countdown did not show');
  await leaving('a typed address during the countdown', () => page.goto(probe('after-countdown')));
  await page.close();
});
