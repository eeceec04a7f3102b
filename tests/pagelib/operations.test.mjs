// The modern layer (WebATM) over the fake extension: inputs written as the
// legacy properties, outputs read from them, every failure a WebATMError of
// its kind with the meanings of the library's tables, the AbortSignal, one
// operation at a time, and the amount forms.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  WebATM, WebATMError, amountToMoney, formatAmount, methodResultMeaning, sw12Meaning,
} from '../../pagelib/webatm.js';
import { connected, flush, outcomeOf } from './fake_extension.mjs';

const OK = 0x9000;

// A page's WebATM over a fake host whose method `failing` gives `result`
// and `uiSW12` (every other method 0 with 90 00 and `changes`).
async function modern({ failing, result = 0, uiSW12 = OK, changes = {} } = {}) {
  const { extension, atm } = await connected((fake) => {
    fake.respond = (request) => {
      const answer = fake.hostAnswer(request);
      if (request.type !== 'call') return answer;
      const own = request.method === failing ? { uiSW12 } : { uiSW12: OK, ...changes };
      return { ...answer, result: request.method === failing ? result : 0, changed: { ...answer.changed, ...own } };
    };
  });
  return { extension, atm: new WebATM(atm) };
}

const TRANSACTION = { pin: '123456', account: 1, fdChkCode: '12345678' };
const PAYMENT = { ...TRANSACTION, amount: 1000, fdId: '00000001', dateTime: '20260101120000' };
const answerOf = () => 'A'.repeat(32);

// [kind, operation, its inputs, the failing method, result, uiSW12]
const FAILURES = [
  ['wrong-pin', 'verifyPin', { pin: '654321' }, 'VerifyPIN', 0, 0x63C2],
  ['wrong-pin', 'inquiry', TRANSACTION, 'FiscCardInquiry', 0, 1003],
  ['pin-blocked', 'verifyPin', { pin: '654321' }, 'VerifyPIN', 0, 0x6983],
  ['card-removed', 'inquiry', TRANSACTION, 'FiscCardInquiry', -2146434967, OK],
  ['card-removed', 'transfer', { ...PAYMENT, payeeAccount: '0050001234567890', payeeBank: '005' },
   'FiscCardTransfer', -2146435050, OK],
  ['no-card', 'useCard', { reader: 'Virtual PCD 00 00' }, 'ConnectCard', -2146435060, 0],
  ['no-reader', 'readers', {}, 'ListReaders', -2146435026, 0],
  ['no-reader', 'useCard', { reader: 'nowhere' }, 'ConnectCard', -2146435063, 0],
  ['service-down', 'readers', {}, 'ConnectReader', -2146435043, 0],
  ['card-held', 'useCard', { reader: 'Virtual PCD 00 00' }, 'ConnectCard', -2146435061, 0],
  ['server-check-failed', 'serverCheck', { answer: answerOf }, 'AuthenServer', -1001, 1019],
  ['cancelled', 'transfer', { ...PAYMENT, payeeAccount: '0050001234567890', payeeBank: '005' },
   'FiscCardTransfer', -1001, 1015],
  ['cancelled', 'verifyPin', { pin: '123456' }, 'VerifyPIN', -1001, 1020],
  ['timed-out', 'verifyPin', { pin: '123456' }, 'VerifyPIN', -1001, 1021],
  ['timed-out', 'purchase', PAYMENT, 'FiscCardExpense', -1001, 2002],
  ['wrong-card', 'purchase', PAYMENT, 'FiscCardExpense', -1001, 2010],
  ['no-window', 'purchase', PAYMENT, 'FiscCardExpense', -1001, 2003],
  ['invalid-input', 'payment', { ...PAYMENT, merchantId: 'M'.repeat(31) }, 'FiscCardPayment', -1001, 1012],
  ['site-refused', 'accounts', {}, 'FiscListAccounts', 1016, 0],
  ['card-refused', 'changePin', { newPin: '123456' }, 'ChangePIN', 0, 0x6982],
  ['not-a-bank-card', 'useCard', { reader: 'Virtual PCD 00 00' }, 'ConnectCard', -1001, 1017],
  ['failed', 'serverCheck', { answer: answerOf }, 'GenRandomNumber', 1, 0],
  ['failed', 'tradeLog', {}, 'FiscListTradeLog', -2146435041, OK],
];

test('each failure rejects with its kind, result, uiSW12 and the meanings of the library\'s tables', async () => {
  for (const [kind, operation, given, failing, result, uiSW12] of FAILURES) {
    const { atm } = await modern({ failing, result, uiSW12 });
    const error = await atm[operation](given).then(() => null, (e) => e);
    const label = `${operation} with ${failing} = ${result}, uiSW12 ${uiSW12}`;
    assert.ok(error instanceof WebATMError, `${label}: ${error}`);
    assert.deepEqual([error.kind, error.code, error.method, error.result, error.uiSW12],
                     [kind, kind, failing, result, result === 1016 ? 0 : uiSW12], label);
    for (const language of ['en', 'zh-TW']) {
      const expected = result !== 0 && result !== -1001 ? methodResultMeaning(result, language)
                                                         : sw12Meaning(uiSW12, language);
      assert.equal(error.meaning[language], expected, `${label} in ${language}`);
      assert.ok(error.meaning[language], `${label}: a meaning in ${language}`);
    }
    assert.equal(error.triesLeft, kind === 'wrong-pin' && uiSW12 === 0x63C2 ? 2 : undefined, label);
  }
});

test('a whole session: inputs go out as the legacy properties, outputs come back as an object', async () => {
  const { extension, atm } = await modern({
    changes: { iNoR: 1, caReader1: 'Virtual PCD 00 00', account0: '0000123456789012', randomNumber: '0123456789ABCDEF',
               Account: '0000123456789012', ICC: '00000042', TAC: 'T'.repeat(16), TACLen: '8', PCode: '2500' },
  });
  assert.deepEqual(await atm.readers(), ['Virtual PCD 00 00']);
  assert.deepEqual(await atm.useCard({ reader: 'Virtual PCD 00 00' }),
                   { reader: 'Virtual PCD 00 00', atr: '', pullPlug: true });
  assert.deepEqual(await atm.accounts(), ['0000123456789012']);
  let asked;
  await atm.serverCheck({ answer: async (random) => { asked = random; return 'B'.repeat(32); } });
  assert.equal(asked, '0123456789ABCDEF');
  await atm.verifyPin({ pin: '123456' });
  const outputs = await atm.transfer({ ...PAYMENT, amount: '1,234.50', payeeAccount: '0050001234567890',
                                       payeeBank: '005', data: 'ORDER0001' });
  assert.deepEqual(outputs, { account: '0000123456789012', icc: '00000042', tac: 'T'.repeat(16), tacLength: 8,
                              pcode: '2500', mac: 'ORDER0001' });
  const sent = extension.requests.map((r) => (r.type === 'call' ? `${r.method}()` : `${r.name}=${r.value}`));
  const from = (m) => sent.slice(sent.indexOf(m));
  assert.deepEqual(from('baBuf=123456FFFFFFFFFF').slice(0, 3), ['baBuf=123456FFFFFFFFFF', 'bPq=16', 'VerifyPIN()']);
  assert.deepEqual(sent[sent.indexOf('baBuf=123456FFFFFFFFFF') - 1], 'PinEntry=0', 'the page\'s own PIN');
  assert.deepEqual(from('Pin=123456').slice(0, 10),
                   ['Pin=123456', 'curAccntIndex=1', 'money=123450', 'FdId=00000001', 'FdChkCode=12345678',
                    'DateTime=20260101120000', 'ImprtAccnt=0050001234567890', 'AcceptNo=005',
                    'OptionData1=ORDER0001', 'FiscCardTransfer()']);
  assert.deepEqual(from('OptionData1=BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB').slice(0, 2),
                   ['OptionData1=BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB', 'AuthenServer()']);
  // An earlier card's records do not show: the lists are emptied first.
  assert.deepEqual(sent.slice(sent.indexOf('FiscListAccounts()') - 9, sent.indexOf('FiscListAccounts()')),
                   [...Array.from({ length: 8 }, (_, i) => `account${i}=`), 'issueNo=']);
});

test('a PIN left out asks for secure entry: PinEntry 2, and no PIN or PIN block written', async () => {
  const { extension, atm } = await modern();
  await atm.verifyPin();
  await atm.inquiry({ account: 1, fdChkCode: '12345678' });
  await atm.changePin();
  const sent = extension.requests.map((r) => (r.type === 'call' ? `${r.method}()` : `${r.name}=${r.value}`));
  assert.deepEqual(sent, ['PinEntry=2', 'bPq=16', 'VerifyPIN()',
                          'PinEntry=2', 'curAccntIndex=1', 'FdChkCode=12345678', 'OptionData1=', 'FiscCardInquiry()',
                          'PinEntry=2', 'ChangePIN()']);
});

test('inputs without a valid form are refused before anything is sent', async () => {
  const cases = [
    ['verifyPin', { pin: '12345' }], ['verifyPin', { pin: '12345a' }], ['verifyPin', { pin: 123456 }],
    ['inquiry', { ...TRANSACTION, account: 9 }], ['inquiry', { ...TRANSACTION, fdChkCode: '1234567' }],
    ['purchase', { ...PAYMENT, amount: 1.234 }], ['purchase', { ...PAYMENT, amount: '-5' }],
    ['purchase', { ...PAYMENT, amount: undefined }], ['serverCheck', { answer: 'not a function' }],
  ];
  for (const [operation, given] of cases) {
    const { extension, atm } = await modern();
    await assert.rejects(atm[operation](given), { name: 'WebATMError', kind: 'invalid-input' },
                         `${operation} ${JSON.stringify(given)}`);
    await flush();
    assert.deepEqual(extension.requests, [], `${operation}: nothing sent`);
  }
});

test('an AbortSignal stops the operation before the card is asked, and not after', async () => {
  {
    const { extension, atm } = await modern();
    await assert.rejects(atm.inquiry(TRANSACTION, { signal: AbortSignal.abort('left') }),
                         { name: 'WebATMError', kind: 'aborted', cause: 'left' });
    await flush();
    assert.deepEqual(extension.requests, []);
  }
  {
    // Abandoned while the bank's server is asked: AuthenServer is not called.
    const { extension, atm } = await modern({ changes: { randomNumber: '0123456789ABCDEF' } });
    const stop = new AbortController();
    const check = atm.serverCheck({ answer: () => { stop.abort(); return 'C'.repeat(32); } }, { signal: stop.signal });
    await assert.rejects(check, { kind: 'aborted' });
    assert.deepEqual(extension.requests.filter((r) => r.type === 'call').map((r) => r.method), ['GenRandomNumber']);
  }
});

test('one operation at a time: a second while one runs is busy and asks nothing of the card', async () => {
  const { extension, atm } = await modern();
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const first = atm.serverCheck({ answer: () => held });
  await flush();
  await assert.rejects(atm.inquiry(TRANSACTION), { name: 'WebATMError', kind: 'busy' });
  release('D'.repeat(32));
  assert.deepEqual(await outcomeOf(first), { value: { randomNumber: '' } });
  assert.deepEqual(extension.requests.filter((r) => r.type === 'call').map((r) => r.method),
                   ['GenRandomNumber', 'AuthenServer']);
});

test('amounts as the person reads them, in NT$, and the money text in cents', () => {
  const forms = [
    [1000, '100000', 'NT$1,000'], ['1,234.50', '123450', 'NT$1,234.50'], ['NT$ 12,345', '1234500', 'NT$12,345'],
    [0.05, '5', 'NT$0.05'], ['999999999999.99', '99999999999999', 'NT$999,999,999,999.99'], [12.3, '1230', 'NT$12.30'],
  ];
  for (const [amount, money, shown] of forms) {
    assert.equal(amountToMoney(amount), money, String(amount));
    assert.equal(formatAmount(money.padStart(14, '0')), shown, money);
  }
  for (const bad of ['1,23', '1.234', '1e3', '', '1000000000000', -1, Number.NaN, '12,34,567'])
    assert.throws(() => amountToMoney(bad), { kind: 'invalid-input' }, String(bad));
});
