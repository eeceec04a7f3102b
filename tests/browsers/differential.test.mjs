// One table of writes, reads and every method's error path (the page
// pages/differential.html) over the plug-in in the stand-in and over the
// extension in this browser: the two transcripts are the same, line for line.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { browserForTests, config } from './lib/setup.mjs';
import { runInStandIn, unnumbered } from './lib/stand_in.mjs';

const shared = browserForTests();

test('the plug-in in the stand-in and the extension in the browser give the same transcript', async () => {
  const standIn = await runInStandIn('differential.html');
  assert.equal(standIn.status, 0, standIn.stderr);
  const overPlugin = unnumbered(standIn.out);
  // The card stays in: ulState carries pcscd's count of the reader's card
  // events, which a pull and insert between the runs would move.
  const page = await shared.env.browser.newPage();
  await page.goto(shared.env.url(config.allowedHost, '/test/differential.html'));
  await page.waitForFunction('window.differentialDone === true', { timeout: 120000 });
  const overExtension = await page.evaluate(() => window.transcript);
  await page.close();
  assert.equal(overPlugin.at(-1), 'done', overPlugin.join('\n'));
  assert.ok(overPlugin.length > 800, `${overPlugin.length} lines`);
  // The stored forms the issue named, so a table that misses them fails.
  for (const expected of ['set money = "50000": stored, reads "00000000050000"',
                          'set Pin = "123456": stored, reads "123456FFFFFFFFFF"',
                          'set MerchantID = "abc": stored, reads "000000000000000000000000000abc"',
                          'set baReaderName = "Virtual PCD 00 00": isPullPlugReader False, baReaderName "Virtual PCD 00 00"']) {
    assert.ok(overPlugin.includes(expected), `the plug-in's transcript lacks: ${expected}`);
  }
  const firstDifference = overPlugin.findIndex((line, i) => line !== overExtension[i]);
  assert.deepEqual(overExtension, overPlugin,
                   `first difference at line ${firstDifference + 1}:\nplug-in:   ${overPlugin[firstDifference]}\nextension: ${overExtension[firstDifference]}`);
});
