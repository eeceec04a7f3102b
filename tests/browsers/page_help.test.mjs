// The bank's example page when a call fails for a reason the customer can
// put right: no card, no pcscd, the card held by another page, a card
// service built for another bank server (1019). It says so in words and
// points to the card service's page.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { holdCard, pullCard, sharedBrowser, shownAtSummary, wrongServerAnswer } from './lib/failing_pages.mjs';
import { config, family, freshCard, openBrowser, reader } from './lib/setup.mjs';

const POINTER = /工具列上的「網路 ATM 卡片服務」圖示/;
const pageUrl = (env) => env.url(config.allowedHost, `/atm/webatm_atm_async.html?reader=${encodeURIComponent(reader)}`);
const browser = sharedBrowser();

// The page's step and help lines once it shows its summary.
function runPage(env, prepare) {
  return shownAtSummary(env, pageUrl(env), ['step', 'help'], prepare);
}

function expectHelp(shown, step, words) {
  assert.match(shown.step, step, shown.step);
  assert.match(shown.help, words, shown.help);
  assert.match(shown.help, POINTER, shown.help);
  assert.equal(shown.summary, '交易未完成');
}

test('no card in the reader (0x8010000C)', async () => {
  const env = await browser();
  freshCard();
  pullCard();
  try {
    expectHelp(await runPage(env), /ConnectCard\(\) = -2146435060/, /讀卡機中沒有晶片卡/);
  } finally {
    freshCard();
  }
});

test('the card held by another page (0x8010000B)', async () => {
  const env = await browser();
  freshCard();
  const holder = await holdCard(env);
  try {
    expectHelp(await runPage(env), /ConnectCard\(\) = -2146435061/, /另一個程式或另一個網路 ATM 網頁使用/);
  } finally {
    await holder.close();
  }
});

test('a bank server that does not know this card service (1019)', async () => {
  const env = await browser();
  freshCard();
  const shown = await runPage(env, wrongServerAnswer);
  expectHelp(shown, /AuthenServer\(\) = -1001，訊息代號 1019/, /請更新晶片卡服務程式/);
});

test('no pcscd (0x8010001D)', async () => {
  const env = await openBrowser({ family, hostEnv: { PCSCLITE_CSOCK_NAME: '/nonexistent/pcscd.comm' } });
  try {
    expectHelp(await runPage(env), /ConnectReader\(\) = -2146435043/, /智慧卡服務（pcscd）沒有執行/);
  } finally {
    await env.close();
  }
});
