// The async example page's whole web ATM session in the headless browser
// (WEBATM_BROWSER_FAMILY: chromium, or firefox over WebDriver BiDi),
// through the extension and the native host, against the emulated card in
// the real pcscd, with the headless person doing the presence checks; the
// bank server verifies the transfer's MAC.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { browserForTests, cardLog, config, family, reader } from './lib/setup.mjs';
import { runSession } from './lib/session.mjs';
import { SESSION_CALLS, checkSession } from './lib/session_checks.mjs';

const shared = browserForTests();

test('the async example page runs the whole session and the bank verifies the MAC', async () => {
  const { env } = shared;
  const cardLogBefore = readFileSync(cardLog, 'utf8').length;
  const url = env.url(config.allowedHost, `/atm/webatm_atm_async.html?reader=${encodeURIComponent(reader)}`);
  const { page, summary } = await runSession(env.browser, url, env.lines);
  // The page as the customer sees it at the end, kept for a look.
  const shots = join(config.build, 'tests', 'browsers', 'screenshots');
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, `${family}-session.png`), fullPage: true });
  const transcript = env.lines.join('\n');
  assert.equal(summary, '交易完成', transcript);
  checkSession(env.lines, SESSION_CALLS);
  const cardMoves = readFileSync(cardLog, 'utf8').slice(cardLogBefore);
  assert.match(cardMoves, /card pulled out[\s\S]*card inserted/, 'the person pulled and re-inserted the card');
});
