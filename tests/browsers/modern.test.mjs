// The page library's modern layer in the browser, through the extension
// and the native host against the emulated card in the real pcscd: the
// modern example page runs the whole session, and each failure the card,
// the reader, pcscd, another program or the bank server gives reaches the
// page as a WebATMError of its kind with its meaning.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { holdCard, pullCard, sharedBrowser, shownAtSummary, wrongServerAnswer } from './lib/failing_pages.mjs';
import { openProbe } from './lib/probe.mjs';
import { runSession } from './lib/session.mjs';
import { SESSION_CALLS, checkSession } from './lib/session_checks.mjs';
import { config, family, freshCard, openBrowser, reader } from './lib/setup.mjs';

const pageUrl = (env) => env.url(config.allowedHost, `/atm/webatm_atm_modern.html?reader=${encodeURIComponent(reader)}`);
const browser = sharedBrowser();

// The page's kind, step and summary lines once it shows its summary.
function runPage(env, prepare) {
  return shownAtSummary(env, pageUrl(env), ['kind', 'step'], prepare);
}

function expectKind(shown, kind, words) {
  assert.equal(shown.kind, kind, JSON.stringify(shown));
  assert.match(shown.step, words, shown.step);
  assert.equal(shown.summary, '交易未完成');
}

test('a page on the modern layer only runs the whole session, and the bank verifies the MAC', async () => {
  const env = await browser();
  freshCard();
  env.lines.length = 0;
  const { page, summary } = await runSession(env.browser, pageUrl(env), env.lines);
  const transfer = await page.$eval('#transfer', (element) => element.textContent);
  await page.close();
  assert.equal(summary, '交易完成', env.lines.join('\n'));
  checkSession(env.lines, SESSION_CALLS);
  assert.match(transfer, /^轉出 0000123456789012 NT\$1,000，/);
  assert.match(env.lines.join('\n'), /^set money = "100000"$/m, 'NT$1,000 goes to the card in cents');
});

test('a wrong PIN: wrong-pin, with the tries the card has left', async () => {
  const env = await browser();
  freshCard();
  try {
    // The person types another PIN into the form before the page reads it.
    const shown = await runPage(env, (page) => page.evaluateOnNewDocument(() => {
      new MutationObserver(() => {
        const pin = document.getElementById('pin');
        if (pin) pin.value = '654321';
      }).observe(document, { childList: true, subtree: true });
    }));
    expectKind(shown, 'wrong-pin', /^密碼錯誤，尚可重試 \d+ 次。 卡片：密碼錯誤/);
  } finally {
    freshCard();
  }
});

test('no card in the reader: no-card', async () => {
  const env = await browser();
  freshCard();
  pullCard();
  try {
    expectKind(await runPage(env), 'no-card', /請插入您的晶片金融卡.*讀卡機中沒有卡片/);
  } finally {
    freshCard();
  }
});

test('the card held by another page: card-held', async () => {
  const env = await browser();
  freshCard();
  const holder = await holdCard(env);
  try {
    expectKind(await runPage(env), 'card-held', /另一個程式正在使用卡片/);
  } finally {
    await holder.close();
  }
});

test('the card pulled out and put back after the page connected to it: card-removed', async () => {
  const env = await browser();
  freshCard();
  const probe = await openProbe(env.browser, env.url(config.allowedHost, '/test/probe.html'));
  try {
    await probe.evaluate(async (name) => {
      window.atm = await window.webatm.open();
      await window.atm.readers();
      await window.atm.useCard({ reader: name });
    }, reader);
    freshCard();
    const failure = await probe.evaluate(async () => {
      try {
        await window.atm.verifyPin({ pin: '123456' });
        return null;
      } catch (error) {
        return { kind: error.kind, result: error.result, meaning: error.meaning };
      }
    });
    assert.equal(failure?.kind, 'card-removed', JSON.stringify(failure));
    assert.ok([-2146434967, -2146435050, -2146434968].includes(failure.result), JSON.stringify(failure));
    assert.ok(failure.meaning.en && failure.meaning['zh-TW'], JSON.stringify(failure));
  } finally {
    await probe.close();
  }
});

test('the bank server\'s answer does not match: server-check-failed', async () => {
  const env = await browser();
  freshCard();
  const shown = await runPage(env, wrongServerAnswer);
  expectKind(shown, 'server-check-failed', /銀行伺服器與晶片卡服務程式不相符.*伺服器的回應不符/);
});

test('no pcscd: service-down', async () => {
  const env = await openBrowser({ family, hostEnv: { PCSCLITE_CSOCK_NAME: '/nonexistent/pcscd.comm' } });
  try {
    expectKind(await runPage(env), 'service-down', /智慧卡服務（pcscd）沒有執行.*智慧卡服務（pcscd）未執行/);
  } finally {
    await env.close();
  }
});
