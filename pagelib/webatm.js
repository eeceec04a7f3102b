// webatm.js: the web ATM card service for a bank's page.
//
// One page serves every browser: where the NPAPI plug-in is on the page
// (an <embed type="application/qelt-webatm-plugin">) the library drives its
// object; everywhere else it talks to the browser extension, which runs the
// native host webatm-host. Both give the same 21 methods and 75 properties
// under the same names; each method gives back a Promise of the method's
// integer result, one method at a time (a call or write while one runs is
// refused 'busy'). A read gives what the card service holds, also at once
// after a write, on both paths alike.
//
//   import { connect } from './webatm.js';
//   const atm = await connect();
//   if (await atm.ConnectReader() === 0) ...
//
// Standard ES2022, no build step, no dependencies.

/** The product's version; the package the build makes writes its own (WEBATM_VERSION). */
export const VERSION = '1.0.0';

// BEGIN generated tables: made from the plug-in's own tables by webatm-pagelib-tables; do not edit.
/** The 21 methods a page may call, in the plug-in's order. */
export const METHODS = Object.freeze([
  'ConnectReader',
  'ListReaders',
  'ConnectCard',
  'DisConnectReader',
  'DisConnectCard',
  'GetCardStatus',
  'FiscListAccounts',
  'FiscListImportAccounts',
  'VerifyPIN',
  'FiscCardInquiry',
  'FiscCardTransfer',
  'ChangePIN',
  'FiscCardTax',
  'FiscCardPayment',
  'CheckCardInsert',
  'GetReaderStatus',
  'ReConnectCard',
  'FiscListTradeLog',
  'FiscCardExpense',
  'GenRandomNumber',
  'AuthenServer',
]);
/** The 75 properties, in the plug-in's order, each 'integer' or 'text'. */
export const PROPERTY_TYPES = Object.freeze({
  iNoR: 'integer',
  caReader1: 'text',
  caReader2: 'text',
  caReader3: 'text',
  caReader4: 'text',
  caReader5: 'text',
  baReaderName: 'text',
  iDisConnectType: 'integer',
  ulProtocol: 'integer',
  ulState: 'integer',
  ulLen: 'integer',
  baATR: 'text',
  account0: 'text',
  account1: 'text',
  account2: 'text',
  account3: 'text',
  account4: 'text',
  account5: 'text',
  account6: 'text',
  account7: 'text',
  importaccount0: 'text',
  importaccount1: 'text',
  importaccount2: 'text',
  importaccount3: 'text',
  importaccount4: 'text',
  importaccount5: 'text',
  importaccount6: 'text',
  importaccount7: 'text',
  issueNo: 'text',
  Remark: 'text',
  bPq: 'integer',
  baBuf: 'text',
  Pin: 'text',
  FdId: 'text',
  FdChkCode: 'text',
  curAccntIndex: 'integer',
  Account: 'text',
  ICC: 'text',
  TACLen: 'text',
  TAC: 'text',
  PCode: 'text',
  money: 'text',
  AcceptNo: 'text',
  ImprtAccnt: 'text',
  DateTime: 'text',
  AgencyNo: 'text',
  uiSW12: 'integer',
  PaymentType: 'text',
  CancelNo: 'text',
  MerchantID: 'text',
  CheckPINLength: 'integer',
  CheckPINType: 'integer',
  dwAttrId: 'integer',
  pbAttr: 'text',
  pcbAttrLen: 'integer',
  iResetType: 'integer',
  InquiryTxnID: 'text',
  TransferTxnID: 'text',
  tradeLog1: 'text',
  tradeLog2: 'text',
  tradeLog3: 'text',
  tradeLog4: 'text',
  tradeLog5: 'text',
  tradeLog6: 'text',
  tradeLog7: 'text',
  tradeLog8: 'text',
  tradeLog9: 'text',
  tradeLog10: 'text',
  OptionData1: 'text',
  SupportURL: 'text',
  ExpenseTxnID: 'text',
  noPullPlugReader: 'text',
  isPullPlugReader: 'text',
  randomNumber: 'text',
  PinEntry: 'integer',
});
// How each property stores a write, so a read at once after it gives what
// the card service stored: ['integer'], ['choice', [[written, stored]...],
// otherwise], ['text', kept], ['pin-block', width], ['zero-filled', kept,
// width], ['reader-name', kept] (also works out isPullPlugReader),
// ['unchanged']; kept is the most UTF-8 bytes the field holds.
const WRITE_RULES = Object.freeze({
  iNoR: ['integer'],
  caReader1: ['text', 255],
  caReader2: ['text', 255],
  caReader3: ['text', 255],
  caReader4: ['text', 255],
  caReader5: ['text', 255],
  baReaderName: ['reader-name', 255],
  iDisConnectType: ['choice', [[0, 0], [1, 1], [2, 2]], 3],
  ulProtocol: ['integer'],
  ulState: ['integer'],
  ulLen: ['integer'],
  baATR: ['text', 255],
  account0: ['text', 255],
  account1: ['text', 255],
  account2: ['text', 255],
  account3: ['text', 255],
  account4: ['text', 255],
  account5: ['text', 255],
  account6: ['text', 255],
  account7: ['text', 255],
  importaccount0: ['text', 255],
  importaccount1: ['text', 255],
  importaccount2: ['text', 255],
  importaccount3: ['text', 255],
  importaccount4: ['text', 255],
  importaccount5: ['text', 255],
  importaccount6: ['text', 255],
  importaccount7: ['text', 255],
  issueNo: ['text', 255],
  Remark: ['text', 255],
  bPq: ['integer'],
  baBuf: ['text', 255],
  Pin: ['pin-block', 16],
  FdId: ['text', 255],
  FdChkCode: ['text', 255],
  curAccntIndex: ['integer'],
  Account: ['text', 255],
  ICC: ['text', 255],
  TACLen: ['text', 255],
  TAC: ['text', 255],
  PCode: ['text', 255],
  money: ['zero-filled', 255, 14],
  AcceptNo: ['text', 255],
  ImprtAccnt: ['text', 255],
  DateTime: ['text', 255],
  AgencyNo: ['text', 255],
  uiSW12: ['integer'],
  PaymentType: ['text', 255],
  CancelNo: ['text', 255],
  MerchantID: ['zero-filled', 255, 30],
  CheckPINLength: ['integer'],
  CheckPINType: ['integer'],
  dwAttrId: ['integer'],
  pbAttr: ['text', 255],
  pcbAttrLen: ['integer'],
  iResetType: ['choice', [[1, 1], [0, 2]], 0],
  InquiryTxnID: ['text', 255],
  TransferTxnID: ['text', 255],
  tradeLog1: ['text', 255],
  tradeLog2: ['text', 255],
  tradeLog3: ['text', 255],
  tradeLog4: ['text', 255],
  tradeLog5: ['text', 255],
  tradeLog6: ['text', 255],
  tradeLog7: ['text', 255],
  tradeLog8: ['text', 255],
  tradeLog9: ['text', 255],
  tradeLog10: ['text', 255],
  OptionData1: ['text', 255],
  SupportURL: ['unchanged'],
  ExpenseTxnID: ['text', 255],
  noPullPlugReader: ['text', 1023],
  isPullPlugReader: ['unchanged'],
  randomNumber: ['text', 255],
  PinEntry: ['integer'],
});
/** Meanings of the numbers methods give back. */
export const METHOD_RESULTS = Object.freeze({
  0: 'success',
  1: 'CheckCardInsert: no card is present; GenRandomNumber: the card exchange failed',
  1016: 'the site check refused the page',
  '-1001': 'the operation stopped on a condition of its own; uiSW12 says which',
});
/** Meanings of the numbers methods give back, in Traditional Chinese. */
export const METHOD_RESULTS_ZH = Object.freeze({
  0: '成功',
  1: 'CheckCardInsert：讀卡機中沒有卡片；GenRandomNumber：與卡片的交換失敗',
  1016: '網站檢查拒絕了此網頁',
  '-1001': '作業因其本身的條件而中止；原因見 uiSW12',
});
/** Meanings of the plug-in's own numbers held in uiSW12. */
export const PLUGIN_ERRORS = Object.freeze({
  1001: 'the PIN is shorter than 6 or longer than 12 characters',
  1002: 'the PIN holds a character other than a decimal digit',
  1003: 'the card refused the PIN that opens the transaction',
  1004: 'FdChkCode is not 8 characters long',
  1005: 'the outgoing account is not 16 characters long',
  1006: 'DateTime is not 14 characters long',
  1007: 'ImprtAccnt is not 16 characters long',
  1008: 'money is not 14 characters long',
  1009: 'FdId is not 8 characters long',
  1010: 'PaymentType is not 5 characters long',
  1011: 'CancelNo is not 16 characters long',
  1012: 'MerchantID is not 30 characters long',
  1013: 'no PIN data: baBuf is empty',
  1014: 'no PIN reference: bPq is 0',
  1015: 'the person abandoned the transaction (refused in the confirmation window, or did not pull and re-insert the card in time)',
  1017: 'the card answered the selection of the financial application without data',
  1018: 'the PIN in Pin is not 6 to 12 characters long',
  1019: 'the server\'s answer does not match',
  1020: 'the person cancelled the PIN entry (the PIN window\'s cancel button, or the cancel key of the reader\'s PIN pad)',
  1021: 'no PIN was entered in time, in the PIN window or on the PIN pad',
  1022: 'PinEntry is not 0, 1 or 2',
  1023: 'the PIN window cannot be opened here: no display, or no window toolkit can start; no PIN was asked',
  1024: 'the new PIN was not entered the same way twice on the PIN pad',
  1025: 'the reader\'s PIN pad refused the PIN entry or gave an answer that holds no status word',
  2000: 'the card was pulled out, re-inserted and re-identified',
  2001: 'the pull-and-reinsert check failed to watch the reader',
  2002: 'the countdown ran out before the card was pulled and re-inserted',
  2003: 'the window of a presence check (countdown or confirmation) cannot be opened here: no display, or no window toolkit can start; nothing was shown and nothing approved',
  2010: 'after re-insertion the card could not be read, or it is not the card first inserted',
  2011: 'the PIN does not verify on the re-inserted card',
});
/** Meanings of the plug-in's own numbers held in uiSW12, in Traditional Chinese. */
export const PLUGIN_ERRORS_ZH = Object.freeze({
  1001: '密碼短於 6 碼或長於 12 碼',
  1002: '密碼含有數字以外的字元',
  1003: '卡片拒絕了開啟交易的密碼',
  1004: 'FdChkCode 不是 8 個字元',
  1005: '轉出帳號不是 16 個字元',
  1006: 'DateTime 不是 14 個字元',
  1007: 'ImprtAccnt 不是 16 個字元',
  1008: 'money 不是 14 個字元',
  1009: 'FdId 不是 8 個字元',
  1010: 'PaymentType 不是 5 個字元',
  1011: 'CancelNo 不是 16 個字元',
  1012: 'MerchantID 不是 30 個字元',
  1013: '沒有密碼資料：baBuf 是空的',
  1014: '沒有密碼參照：bPq 為 0',
  1015: '使用者放棄了交易（在確認視窗中拒絕，或未及時拔出並重新插入卡片）',
  1017: '卡片回應金融應用程式的選取時沒有資料',
  1018: 'Pin 中的密碼不是 6 到 12 碼',
  1019: '伺服器的回應不符',
  1020: '使用者取消了密碼輸入（密碼視窗的取消按鈕，或讀卡機密碼鍵盤的取消鍵）',
  1021: '未及時在密碼視窗或密碼鍵盤上輸入密碼',
  1022: 'PinEntry 不是 0、1 或 2',
  1023: '此處無法開啟密碼視窗：沒有顯示器，或視窗工具無法啟動；未要求輸入密碼',
  1024: '在密碼鍵盤上兩次輸入的新密碼不一致',
  1025: '讀卡機的密碼鍵盤拒絕了密碼輸入，或回應中沒有狀態碼',
  2000: '卡片已拔出、重新插入並再次確認',
  2001: '拔插卡檢查無法監看讀卡機',
  2002: '倒數結束前未拔出並重新插入卡片',
  2003: '此處無法開啟在場確認的視窗（倒數或確認）：沒有顯示器，或視窗工具無法啟動；未顯示任何內容，也未核准任何事項',
  2010: '重新插入後無法讀取卡片，或不是原先插入的卡片',
  2011: '重新插入的卡片上密碼驗證失敗',
});
/** Meanings of the card status words commonly held in uiSW12 (SW1 * 256 + SW2). */
export const STATUS_WORDS = Object.freeze({
  0x9000: 'card: normal completion (90 00)',
  0x6283: 'card: selected file or application invalidated (62 83)',
  0x6700: 'card: wrong length (67 00)',
  0x6982: 'card: security status not satisfied (69 82)',
  0x6983: 'card: PIN blocked (69 83)',
  0x6985: 'card: conditions of use not satisfied (69 85)',
  0x6A82: 'card: file or application not found (6A 82)',
  0x6A83: 'card: record not found (6A 83)',
  0x6A86: 'card: incorrect parameters P1-P2 (6A 86)',
  0x6D00: 'card: instruction not supported (6D 00)',
  0x6E00: 'card: class not supported (6E 00)',
});
/** Meanings of the card status words commonly held in uiSW12 (SW1 * 256 + SW2), in Traditional Chinese. */
export const STATUS_WORDS_ZH = Object.freeze({
  0x9000: '卡片：正常完成（90 00）',
  0x6283: '卡片：選取的檔案或應用程式已失效（62 83）',
  0x6700: '卡片：長度錯誤（67 00）',
  0x6982: '卡片：安全狀態不符（69 82）',
  0x6983: '卡片：密碼已鎖定（69 83）',
  0x6985: '卡片：使用條件不符（69 85）',
  0x6A82: '卡片：找不到檔案或應用程式（6A 82）',
  0x6A83: '卡片：找不到記錄（6A 83）',
  0x6A86: '卡片：參數 P1-P2 錯誤（6A 86）',
  0x6D00: '卡片：不支援此指令（6D 00）',
  0x6E00: '卡片：不支援此類別（6E 00）',
});
/** Meanings of the PC/SC errors a page commonly meets, as methods give them back. */
export const PCSC_ERRORS = Object.freeze({
  '-2146435069': 'no context or no card connection: ConnectReader or ConnectCard was not called, or was released',
  '-2146435063': 'baReaderName names no attached reader',
  '-2146435061': 'another program holds the card',
  '-2146435050': 'the exchange with the card broke off: no answer, or an answer without its status word',
  '-2146435060': 'no card in the reader',
  '-2146435057': 'the card does not speak T=1',
  '-2146435043': 'the smart-card service (pcscd) is not running',
  '-2146435026': 'no reader attached',
  '-2146434968': 'the card was reset by another program; connect again',
  '-2146434967': 'the card was pulled out; connect again',
  '-2146435062': 'the smart-card service did not answer in time',
  '-2146435070': 'the wait was cancelled',
  '-2146435049': 'the reader is no longer there',
  '-2146434970': 'the card does not answer its reset',
  '-2146434969': 'the card has no power',
  '-2146435042': 'the smart-card service (pcscd) stopped',
});
/** Meanings of the PC/SC errors a page commonly meets, as methods give them back, in Traditional Chinese. */
export const PCSC_ERRORS_ZH = Object.freeze({
  '-2146435069': '沒有連線：未呼叫 ConnectReader 或 ConnectCard，或連線已釋放',
  '-2146435063': 'baReaderName 指定的讀卡機不存在',
  '-2146435061': '另一個程式正在使用卡片',
  '-2146435050': '與卡片的交換中斷：沒有回應，或回應缺少狀態碼',
  '-2146435060': '讀卡機中沒有卡片',
  '-2146435057': '卡片不支援 T=1 協定',
  '-2146435043': '智慧卡服務（pcscd）未執行',
  '-2146435026': '沒有連接讀卡機',
  '-2146434968': '卡片已被另一個程式重置；請重新連線',
  '-2146434967': '卡片已被拔出；請重新連線',
  '-2146435062': '智慧卡服務未及時回應',
  '-2146435070': '等待已取消',
  '-2146435049': '讀卡機已不存在',
  '-2146434970': '卡片對重置沒有回應',
  '-2146434969': '卡片未通電',
  '-2146435042': '智慧卡服務（pcscd）已停止',
});
/** The PC/SC names of those errors. */
export const PCSC_ERROR_NAMES = Object.freeze({
  '-2146435069': 'SCARD_E_INVALID_HANDLE',
  '-2146435063': 'SCARD_E_UNKNOWN_READER',
  '-2146435061': 'SCARD_E_SHARING_VIOLATION',
  '-2146435050': 'SCARD_E_NOT_TRANSACTED',
  '-2146435060': 'SCARD_E_NO_SMARTCARD',
  '-2146435057': 'SCARD_E_PROTO_MISMATCH',
  '-2146435043': 'SCARD_E_NO_SERVICE',
  '-2146435026': 'SCARD_E_NO_READERS_AVAILABLE',
  '-2146434968': 'SCARD_W_RESET_CARD',
  '-2146434967': 'SCARD_W_REMOVED_CARD',
  '-2146435062': 'SCARD_E_TIMEOUT',
  '-2146435070': 'SCARD_E_CANCELLED',
  '-2146435049': 'SCARD_E_READER_UNAVAILABLE',
  '-2146434970': 'SCARD_W_UNRESPONSIVE_CARD',
  '-2146434969': 'SCARD_W_UNPOWERED_CARD',
  '-2146435042': 'SCARD_E_SERVICE_STOPPED',
});
/** The meaning of any other negative result. */
export const PCSC_ERROR_OTHER = Object.freeze({ en: 'an error code of the PC/SC service', 'zh-TW': '智慧卡服務（PC/SC）的錯誤碼' });
/** uiSW12 & 0xFFF0 === 0x63C0: the card refused the PIN; the low 4 bits count the tries left. */
const WRONG_PIN_MASK = 0xFFF0;
const WRONG_PIN_TRIES_REMAIN = 0x63C0;
/** The meaning of a wrong PIN's status word. */
export const WRONG_PIN = Object.freeze({ en: 'card: wrong PIN, tries remain (63 Cx)', 'zh-TW': '卡片：密碼錯誤，尚可重試（63 Cx）' });
// END generated tables

/** The 75 property names, in the plug-in's order. */
export const PROPERTIES = Object.freeze(Object.keys(PROPERTY_TYPES));

export const RESULT_OK = 0;
export const RESULT_SITE_REFUSED = 1016;
export const RESULT_PLUGIN_ERROR = -1001;
export const SW_OK = 0x9000;

const PLUGIN_MIME_TYPE = 'application/qelt-webatm-plugin';
const PROTOCOL = 1;
// Status words start at 6000 hex; the plug-in's own numbers lie far below.
const FIRST_STATUS_WORD = 0x6000;

/** The languages of the meanings: English and Traditional Chinese. */
export const LANGUAGES = Object.freeze(['en', 'zh-TW']);

function inLanguage(language, english, chinese) {
  if (language === 'en') return english;
  if (language === 'zh-TW') return chinese;
  throw new RangeError(`no meanings in ${language}; there are ${LANGUAGES.join(', ')}`);
}

/**
 * The meaning of a method's result (a PC/SC error's included), or undefined;
 * language 'en' (default) or 'zh-TW'.
 */
export function methodResultMeaning(result, language = 'en') {
  const [results, pcsc] = inLanguage(language, [METHOD_RESULTS, PCSC_ERRORS], [METHOD_RESULTS_ZH, PCSC_ERRORS_ZH]);
  if (Object.hasOwn(results, result)) return results[result];
  if (result < 0) return Object.hasOwn(pcsc, result) ? pcsc[result] : PCSC_ERROR_OTHER[language];
  return undefined;
}

/** The name of a PC/SC error a method gave back (SCARD_E_...), or undefined. */
export function pcscErrorName(result) {
  return Object.hasOwn(PCSC_ERROR_NAMES, result) ? PCSC_ERROR_NAMES[result] : undefined;
}

/**
 * The meaning of a uiSW12 value (a plug-in number or a card status word), or
 * undefined; language 'en' (default) or 'zh-TW'.
 */
export function sw12Meaning(sw12, language = 'en') {
  const [plugin, words] = inLanguage(language, [PLUGIN_ERRORS, STATUS_WORDS], [PLUGIN_ERRORS_ZH, STATUS_WORDS_ZH]);
  if (Object.hasOwn(plugin, sw12)) return plugin[sw12];
  if (sw12 >= FIRST_STATUS_WORD && Object.hasOwn(words, sw12)) return words[sw12];
  if ((sw12 & WRONG_PIN_MASK) === WRONG_PIN_TRIES_REMAIN) return WRONG_PIN[language];
  return undefined;
}

/**
 * Why the card service could not be reached or did not answer. `code` is one of
 *   'no-card-service'  neither the plug-in nor the browser extension is on this page,
 *                      or the extension does not serve this page (the message says why)
 *   'host-missing'     the extension is there, but the native host is not installed
 *   'host-forbidden'   the native host is installed, but does not allow this extension
 *                      (Chromium; Firefox reports this as 'host-missing')
 *   'host-ended'       the native host ended: the call that ran, or else the next call
 *                      or write, is told so; the call after that starts a new host
 *   'busy'             a method of this card service is running: nothing was done
 *   'protocol'         the native host speaks another protocol
 *   'refused'          this page may not use that property
 *   'host-error'       the host refused the request; `hostCode` says why
 * or, from an operation of WebATM, one of ERROR_KINDS; `kind` is the same.
 */
export class WebATMError extends Error {
  constructor(code, message, hostCode = undefined) {
    super(message);
    this.name = 'WebATMError';
    this.code = code;
    // What the page switches on: the code, or for a failed operation of
    // WebATM one of ERROR_KINDS (with result, uiSW12 and meaning).
    this.kind = code;
    if (hostCode !== undefined) this.hostCode = hostCode;
  }
}

function refusedProperty(name) {
  return new WebATMError('refused', `this page may not use the property ${name}`);
}

function busyError(what) {
  return new WebATMError('busy', `a method of the card service is running: ${what} was not done`);
}

function hostEndedError() {
  return new WebATMError('host-ended', 'the card service ended; the next call starts it again with a fresh state');
}

// ---- Card and reader events.

/** The events of a card service beside 'hostended'. */
export const CARD_EVENTS = Object.freeze(['cardinserted', 'cardremoved', 'readerschange']);

/**
 * A card inserted or removed, or a reader added or removed: `reader` is the
 * reader's name, `change` ('added' or 'removed') for readerschange. It
 * carries nothing of the card.
 */
export class CardEvent extends Event {
  constructor(type, reader, change = undefined) {
    super(type);
    this.reader = reader;
    if (change) this.change = change;
  }
}

// A listener of a card event starts the watch (see watch()).
function defineCardEvents(prototype) {
  const addEventListener = prototype.addEventListener;
  Object.defineProperty(prototype, 'addEventListener', {
    value: function (type, listener, options) {
      addEventListener.call(this, type, listener, options);
      if (CARD_EVENTS.includes(type)) this.watch().catch(() => {});
    },
    enumerable: false,
  });
}

// ---- The stored form of a write, from the core's own rules (WRITE_RULES).

// The UTF-8 bytes of one code point.
function utf8Bytes(codePoint) {
  return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

function utf8Length(text) {
  let bytes = 0;
  for (const character of text) bytes += utf8Bytes(character.codePointAt(0));
  return bytes;
}

// A text as the card service keeps it: up to its first NUL, with every lone
// surrogate as U+FFFD (which is what reaches the card service as UTF-8), and
// at most `bytes` UTF-8 bytes, never half a character. The library sends
// this, so both paths store the very same text.
function keptText(text, bytes) {
  let kept = '';
  let used = 0;
  for (let character of text) {
    let c = character.codePointAt(0);
    if (c === 0) break;
    if (c >= 0xD800 && c <= 0xDFFF) { character = '\uFFFD'; c = 0xFFFD; }
    const length = utf8Bytes(c);
    if (used + length > bytes) break;
    used += length;
    kept += character;
  }
  return kept;
}

// A number as an integer property takes it: a boolean as 0 or 1, a number
// truncated toward zero, one outside the 32-bit range as -2147483648.
function scriptInt32(value) {
  if (typeof value === 'boolean') return value ? 1 : 0;
  if (!(value > -2147483649 && value < 2147483648)) return -2147483648;
  return Math.trunc(value) | 0;
}

// The value the library hands the card service for a write: a text property
// takes only a string (the plug-in refuses anything else), an integer
// property a number or a boolean; a TypeError otherwise.
function valueToStore(name, value) {
  const type = PROPERTY_TYPES[name];
  if (type === 'text' && typeof value !== 'string')
    throw new TypeError(`${name} takes a string, not ${typeof value}`);
  if (type === 'integer' && typeof value !== 'boolean' &&
      !(typeof value === 'number' && Number.isFinite(value)))
    throw new TypeError(`${name} takes a finite number`);
  if (type === 'integer') return scriptInt32(value);
  const rule = WRITE_RULES[name];
  return rule[0] === 'unchanged' ? keptText(value, 0) : keptText(value, rule[1]);
}

// What reads give once the card service stored that value (from
// valueToStore): [name, value] pairs, given the values read so far.
function storedChanges(name, value, readValue) {
  const rule = WRITE_RULES[name];
  switch (rule[0]) {
    case 'choice': {
      const kept = rule[1].find(([written]) => written === value);
      return [[name, kept ? kept[1] : rule[2]]];
    }
    case 'pin-block': return [[name, value + 'F'.repeat(rule[1] - utf8Length(value))]];
    case 'zero-filled': return [[name, '0'.repeat(Math.max(0, rule[2] - utf8Length(value))) + value]];
    case 'reader-name': {
      // An empty name is found in any list that is not empty.
      const exempt = readValue('noPullPlugReader');
      return [[name, value], ['isPullPlugReader', exempt !== '' && exempt.includes(value) ? 'False' : 'True']];
    }
    case 'unchanged': return [];
    default: return [[name, value]];
  }
}

// The trace sees the PIN and the PIN block only by their length.
const SECRET_PROPERTIES = new Set(['Pin', 'baBuf']);
function traced(event) {
  if (!SECRET_PROPERTIES.has(event.name) || !Object.hasOwn(event, 'value')) return event;
  const { value, ...rest } = event;
  return event.type === 'set' ? { ...rest, length: typeof value === 'string' ? value.length : String(value).length } : rest;
}

// Every method and property on a prototype whose class implements
// _call(method), _read(name) and _write(name, value). An instance's _trace,
// when set, watches every call, read and write (see connect()).
function defineCardService(prototype) {
  for (const method of METHODS) {
    Object.defineProperty(prototype, method, {
      value: function () {
        const done = this._call(method);
        const trace = this._trace;
        if (!trace) return done;
        return done.then((result) => {
          let uiSW12;
          try { uiSW12 = this._read('uiSW12'); } catch { uiSW12 = undefined; }
          trace({ type: 'call', method, result, uiSW12 });
          return result;
        });
      },
      enumerable: false,
    });
  }
  for (const name of PROPERTIES) {
    Object.defineProperty(prototype, name, {
      get() {
        if (!this._trace) return this._read(name);
        let value;
        try {
          value = this._read(name);
        } catch (error) {
          this._trace({ type: 'read', name, refused: true });
          throw error;
        }
        this._trace(traced({ type: 'read', name, value }));
        return value;
      },
      set(value) {
        if (!this._trace) {
          this._write(name, value);
          return;
        }
        try {
          this._write(name, value);
        } catch (error) {
          this._trace(traced({ type: 'set', name, value, accepted: false }));
          throw error;
        }
        this._trace(traced({ type: 'set', name, value, accepted: true }));
      },
      enumerable: true,
    });
  }
}

// ---- Over the NPAPI plug-in's object. A method runs in a task of its own,
// as it does over the extension: what the page does in the same task (a
// second handler of the same click) finds it running and gets 'busy'.

class PluginCardService extends EventTarget {
  #object;
  #running = false;
  #watching = false;

  constructor(object, trace) {
    super();
    this.#object = object;
    this._trace = trace;
    this.path = 'plugin';
    this.version = undefined;
  }

  get allowed() {
    try {
      void this.#object.uiSW12;
      return true;
    } catch {
      return false;
    }
  }

  _call(method) {
    if (this.#running) return Promise.reject(busyError(method));
    this.#running = true;
    return new Promise((resolve, reject) => {
      setTimeout(() => {
        try {
          const result = this.#object[method]();
          this.#running = false;
          resolve(result);
        } catch (error) {
          this.#running = false;
          reject(error);
        }
      }, 0);
    });
  }

  // The plug-in throws for a page that failed its site check; the page gets
  // the same error as over the extension.
  _read(name) {
    try {
      return this.#object[name];
    } catch {
      throw refusedProperty(name);
    }
  }

  _write(name, value) {
    const stored = valueToStore(name, value);
    if (this.#running) throw busyError(`the write of ${name}`);
    try {
      this.#object[name] = stored;
    } catch {
      throw refusedProperty(name);
    }
  }

  settle() { return Promise.resolve(); }

  /** Resolves true once the card service watches the readers (false: it cannot). */
  watch() {
    if (!this.#watching) {
      try {
        const event = (type, reader, change) => {
          if (CARD_EVENTS.includes(type)) this.dispatchEvent(new CardEvent(type, String(reader), change || undefined));
        };
        this.#watching = this.#object.watchReaders(event) === true;
      } catch {
        this.#watching = false;
      }
    }
    return Promise.resolve(this.#watching);
  }

  close() {}
}
defineCardService(PluginCardService.prototype);
defineCardEvents(PluginCardService.prototype);

// ---- Over the browser extension: the page's channel to its content script,
// or in Chromium-family browsers straight to the extension's worker.

const PAGE_TAG = 'webatm-page';
const EXTENSION_TAG = 'webatm-extension';

// What both channels to the extension share: their listeners, and waiting
// for the next message of some kinds.
class ListenedChannel {
  #listeners = new Set();

  listen(listener) {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  emit(data) {
    for (const listener of this.#listeners) listener(data);
  }

  // The next message of that kind (or of the failure kind), or a timeout.
  next(kinds, timeoutMs, onTimeout) {
    return new Promise((resolve, reject) => {
      let stop = () => {};
      const timer = timeoutMs === undefined ? undefined : setTimeout(() => { stop(); reject(onTimeout()); }, timeoutMs);
      stop = this.listen((data) => {
        if (!kinds.includes(data.kind)) return;
        stop();
        clearTimeout(timer);
        resolve(data);
      });
    });
  }
}

class ExtensionChannel extends ListenedChannel {
  #window;

  constructor(win) {
    super();
    this.#window = win;
    win.addEventListener('message', (event) => {
      // Only the content script of this very window answers: a message
      // from a frame or another window is none of ours.
      if (event.source !== win || event.origin !== win.location.origin) return;
      const data = event.data;
      if (!data || data.tag !== EXTENSION_TAG || data.v !== PROTOCOL) return;
      this.emit(data);
    });
  }

  // The page going away (a link, a typed address, back or forward, a
  // reload, the tab closed); the content script closes its port then.
  onPageHide(handler) {
    this.#window.addEventListener('pagehide', handler);
  }

  post(message) {
    this.#window.postMessage({ tag: PAGE_TAG, v: PROTOCOL, ...message }, this.#window.location.origin);
  }
}

// In Chromium-family browsers the page's own port to the extension's worker
// (the extension lets pages of the allowed host connect), one hop fewer than
// through the content script; the same messages as the content script
// relays, and closed at pagehide as the content script closes its own.
class DirectChannel extends ListenedChannel {
  #window;
  #runtime;
  #id;
  #port = null;
  // Whether the worker ever answered this page: a port closed unanswered
  // means the browser does not let this page reach the worker.
  answered = false;

  constructor(win, runtime, id) {
    super();
    this.#window = win;
    this.#runtime = runtime;
    this.#id = id;
    win.addEventListener('pagehide', () => this.#drop());
  }

  onPageHide(handler) {
    this.#window.addEventListener('pagehide', handler);
  }

  post(message) {
    if (message.kind === 'close') this.#drop();
    else this.#connected().postMessage(message);
  }

  #connected() {
    if (this.#port) return this.#port;
    const port = this.#runtime.connect(this.#id, { name: 'webatm' });
    this.#port = port;
    port.onMessage.addListener((message) => {
      if (this.#port !== port || !message || typeof message !== 'object') return;
      this.answered = true;
      this.emit(message);
    });
    port.onDisconnect.addListener(() => {
      void this.#runtime.lastError;
      if (this.#port !== port) return;
      this.#port = null;
      this.emit({ kind: 'ended', error: { code: 'host-ended', message: 'the browser extension was stopped' } });
    });
    return port;
  }

  #drop() {
    if (!this.#port) return;
    const port = this.#port;
    this.#port = null;
    port.disconnect();
  }
}

// The channel to the worker the content script's answer offers, if the
// browser gives this page the means.
function directChannel(win, pong) {
  const runtime = win.chrome && win.chrome.runtime;
  if (typeof pong.extension !== 'string' || !runtime || typeof runtime.connect !== 'function') return null;
  return new DirectChannel(win, runtime, pong.extension);
}

function hostFailure(error) {
  const known = ['no-card-service', 'host-missing', 'host-forbidden', 'host-ended', 'protocol'];
  const code = error && known.includes(error.code) ? error.code : 'host-ended';
  const message = (error && typeof error.message === 'string' && error.message) ||
                  'the card service ended';
  return new WebATMError(code, message);
}

class ExtensionCardService extends EventTarget {
  #channel;
  #state = 'open';       // 'open', 'ended' (the host is gone; the next request starts one), 'closed'
  #opening = null;       // the promise of a new host while one starts
  #mirror = new Map();   // what reads give: the host's values, with the page's writes as stored
  #allowed = false;
  #nextId = 1;
  #unsent = [];          // requests waiting for the host or for a running call
  #sent = new Map();     // id -> request awaiting its answer
  #callRunning = false;  // the host reads nothing while a method runs
  #methodRunning = false; // a method of the page's is running (from its call to its answer)
  #endUnreported = false; // the host ended while idle: the next call or write is told
  #wantEvents = false;    // a listener of a card event was added: every host watches
  #watchRequest = null;   // the promise of this host's watch
  #writeFailures = [];

  constructor(channel, hello, trace) {
    super();
    this.#channel = channel;
    this._trace = trace;
    this.path = 'extension';
    this.#takeHello(hello);
    channel.listen((data) => this.#fromExtension(data));
    channel.onPageHide(() => this.#pageHidden());
  }

  get allowed() { return this.#allowed; }

  _call(method) {
    if (this.#methodRunning) return Promise.reject(busyError(method));
    if (this.#takeUnreportedEnd()) return Promise.reject(hostEndedError());
    this.#methodRunning = this.#state !== 'closed';
    return this.#request({ type: 'call', method });
  }

  _read(name) {
    if (this.#state === 'ended') throw hostEndedError();
    if (!this.#mirror.has(name)) throw refusedProperty(name);
    return this.#mirror.get(name);
  }

  _write(name, value) {
    if (!this.#allowed && name !== 'SupportURL') throw refusedProperty(name);
    const stored = valueToStore(name, value);
    if (this.#state === 'closed') throw new WebATMError('host-ended', 'the card service was closed');
    if (this.#methodRunning) throw busyError(`the write of ${name}`);
    if (this.#takeUnreportedEnd() || this.#state !== 'open') throw hostEndedError();
    // Reads show the stored form at once, as the plug-in's do.
    for (const [changed, shown] of storedChanges(name, stored, (other) => this.#mirror.get(other))) {
      if (this.#mirror.has(changed)) this.#mirror.set(changed, shown);
    }
    this.#request({ type: 'set', name, value: stored })
      .catch((error) => this.#writeFailures.push(error));
  }

  #takeUnreportedEnd() {
    const unreported = this.#endUnreported;
    this.#endUnreported = false;
    return unreported;
  }

  /** Resolves once every request so far is answered; rejects with the first failed write. */
  async settle() {
    await Promise.allSettled([...this.#sent.values(), ...this.#unsent].map((r) => r.done));
    const failures = this.#writeFailures.splice(0);
    if (failures.length > 0) throw failures[0];
  }

  /** Resolves true once the host watches the readers (false: it cannot); rejects like a call. */
  watch() {
    this.#wantEvents = true;
    if (this.#state === 'ended') return Promise.reject(hostEndedError());
    if (!this.#watchRequest) {
      this.#watchRequest = this.#request({ type: 'watch' }).catch((error) => {
        this.#watchRequest = null;
        throw error;
      });
    }
    return this.#watchRequest;
  }

  /** Ends the host; the object answers nothing more. */
  close() {
    if (extensionService && extensionService.service === this) extensionService = null;
    this.#state = 'closed';
    this.#failAll(new WebATMError('host-ended', 'the card service was closed'));
    this.#channel.post({ kind: 'close' });
  }

  #takeHello(hello) {
    this.version = hello.version;
    this.#allowed = hello.allowed === true;
    this.#mirror = new Map(Object.entries(hello.properties ?? {}));
  }

  #request(fields) {
    if (this.#state === 'closed')
      return Promise.reject(new WebATMError('host-ended', 'the card service was closed'));
    const request = { message: { ...fields, id: this.#nextId++ } };
    request.done = new Promise((resolve, reject) => { request.resolve = resolve; request.reject = reject; });
    this.#unsent.push(request);
    if (this.#state === 'ended') this.#reopen();
    else this.#pump();
    return request.done;
  }

  #pump() {
    while (this.#state === 'open' && !this.#callRunning && this.#unsent.length > 0) {
      const request = this.#unsent.shift();
      this.#sent.set(request.message.id, request);
      if (request.message.type === 'call') this.#callRunning = true;
      this.#channel.post({ kind: 'request', request: request.message });
    }
  }

  // A new host for the page after the last one ended; the mirror starts
  // again from its hello.
  // An opening dropped when the page was left never settles, or settles
  // late: only the latest one counts.
  #reopen() {
    if (this.#opening) return;
    this.#state = 'opening';
    const opening = openHost(this.#channel).then(
      (hello) => {
        if (this.#opening !== opening) return;
        this.#opening = null;
        if (this.#state !== 'opening') return;
        this.#takeHello(hello);
        this.#state = 'open';
        this.#watchRequest = null;
        if (this.#wantEvents) this.watch().catch(() => {});
        this.#pump();
      },
      (error) => {
        if (this.#opening !== opening) return;
        this.#opening = null;
        if (this.#state !== 'opening') return;
        this.#state = 'ended';
        this.#failAll(error);
      });
    this.#opening = opening;
  }

  // The page left ends its host, so the card is free for the next page. A
  // page shown again from the browser's back-forward cache gets a new host
  // at its next call, its card state afresh, as after 'host-ended'; the
  // page knows from 'hostended', so that call is not refused.
  #pageHidden() {
    if (this.#state !== 'open' && this.#state !== 'opening') return;
    this.#state = 'ended';
    this.#opening = null;
    this.#endUnreported = false;
    this.#failAll(new WebATMError('host-ended', 'the page was left: the card service ended'));
    this.dispatchEvent(new Event('hostended'));
  }

  #fromExtension(data) {
    if (data.kind === 'answer' && data.answer && data.answer.type === 'event') this.#hostEvent(data.answer);
    else if (data.kind === 'answer') this.#answered(data.answer);
    else if (data.kind === 'ended' && this.#state === 'open') {
      this.#state = 'ended';
      // Nobody waits for an answer: the next call or write is told instead.
      this.#endUnreported = this.#sent.size === 0 && this.#unsent.length === 0;
      this.#watchRequest = null;
      this.#failAll(hostFailure(data.error));
      this.dispatchEvent(new Event('hostended'));
    }
  }

  #answered(answer) {
    if (!answer || typeof answer !== 'object') return;
    const request = this.#sent.get(answer.id);
    if (!request) return;
    this.#sent.delete(answer.id);
    if (request.message.type === 'call') {
      this.#callRunning = false;
      this.#methodRunning = false;
    }
    if (answer.ok === true) {
      // A write's answer confirms what the mirror already shows; it is taken
      // only when no later request could have changed the same values since.
      const latest = request.message.type === 'call' || (this.#sent.size === 0 && this.#unsent.length === 0);
      if (latest) for (const [name, value] of Object.entries(answer.changed ?? {})) this.#mirror.set(name, value);
      if (request.message.type === 'get') this.#mirror.set(request.message.name, answer.value);
      const type = request.message.type;
      request.resolve(type === 'call' ? answer.result : type === 'watch' ? answer.watching === true : undefined);
    } else {
      const error = answer.error ?? {};
      request.reject(new WebATMError('host-error', error.message ?? 'the card service refused the request',
                                     error.code));
    }
    this.#pump();
  }

  #hostEvent(message) {
    if (!CARD_EVENTS.includes(message.event) || typeof message.reader !== 'string') return;
    this.dispatchEvent(new CardEvent(message.event, message.reader, message.change));
  }

  #failAll(error) {
    const waiting = [...this.#sent.values(), ...this.#unsent];
    this.#sent.clear();
    this.#unsent = [];
    this.#callRunning = false;
    this.#methodRunning = false;
    for (const request of waiting) request.reject(error);
  }
}
defineCardService(ExtensionCardService.prototype);
defineCardEvents(ExtensionCardService.prototype);

// Asks the extension for a host for this page; resolves with the host's
// hello. The content script's port to the background closing ('ended') is
// an answer too.
async function openHost(channel) {
  const reply = channel.next(['opened', 'failed', 'ended']);
  channel.post({ kind: 'open' });
  const data = await reply;
  if (data.kind !== 'opened') throw hostFailure(data.error);
  const hello = data.hello;
  if (!hello || hello.protocol !== PROTOCOL)
    throw new WebATMError('protocol', `the card service speaks protocol ${hello && hello.protocol}, not ${PROTOCOL}`);
  return hello;
}

function pluginObjectOn(doc, given) {
  const element = typeof given === 'string' ? doc.querySelector(given)
                : given ?? doc.querySelector(`embed[type="${PLUGIN_MIME_TYPE}"], object[type="${PLUGIN_MIME_TYPE}"]`);
  if (!element) return null;
  // Without the plug-in loaded the element has none of its methods.
  try {
    return element.ConnectReader === undefined ? null : element;
  } catch {
    return null;
  }
}

let extensionService = null;

/**
 * The card service of this page: the plug-in's object where the plug-in is
 * on the page, else the browser extension's.
 *   options.plugin            the plug-in's element or a selector (default: the first of its type)
 *   options.extensionTimeout  how long to wait for the extension to answer, in ms (default 1000)
 *   options.trace             a function that watches every call, read and write, for
 *                             transcripts: {type:'call', method, result, uiSW12},
 *                             {type:'read', name, value | refused}, {type:'set', name,
 *                             value, accepted} (Pin and baBuf by their length only,
 *                             never their value); none by default
 * Rejects with a WebATMError: 'no-card-service', 'host-missing', 'host-forbidden',
 * 'host-ended' or 'protocol'.
 */
export async function connect(options = {}) {
  const win = options.window ?? globalThis.window;
  // Only the page's own connect() gives a trace: no global a script could set.
  const trace = typeof options.trace === 'function' ? options.trace : null;
  const plugin = win && win.document ? pluginObjectOn(win.document, options.plugin) : null;
  if (plugin) return new PluginCardService(plugin, trace);
  if (!win || typeof win.postMessage !== 'function')
    throw new WebATMError('no-card-service', 'neither the plug-in nor the browser extension is on this page');
  if (extensionService && extensionService.window === win) return extensionService.service;

  const channel = new ExtensionChannel(win);
  const timeout = options.extensionTimeout ?? 1000;
  const pong = channel.next(['pong'], timeout, () =>
    new WebATMError('no-card-service',
                    'the web ATM browser extension did not answer: it is not installed, or not enabled for this site'));
  channel.post({ kind: 'ping' });
  const direct = directChannel(win, await pong);
  let used = channel;
  let hello = null;
  if (direct) {
    try {
      hello = await openHost(direct);
      used = direct;
    } catch (error) {
      // Unanswered: the browser keeps this page from the worker; the content
      // script's path then.
      if (direct.answered) throw error;
    }
  }
  if (!hello) hello = await openHost(channel);
  const service = new ExtensionCardService(used, hello, trace);
  service.route = used === direct ? 'direct' : 'content-script';
  extensionService = { window: win, service };
  return service;
}

// ---- The modern layer: each card operation one async function over the
// legacy object, its inputs an object, its outputs an object, its failure
// a thrown WebATMError with a kind the page can switch on.
//
//   import { open } from './webatm.js';
//   const atm = await open();
//   const [reader] = await atm.readers();
//   await atm.useCard({ reader });
//   const { tac, mac } = await atm.inquiry({ pin, account: 1, fdChkCode, data });

/**
 * The kinds of a failed operation (WebATMError.kind), beside the codes of
 * connect() and 'busy', which are kinds too.
 */
export const ERROR_KINDS = Object.freeze([
  'wrong-pin',            // the card refused the PIN; triesLeft when the card said (VerifyPIN)
  'pin-blocked',          // the card's PIN is blocked
  'card-removed',         // the card was pulled out (or reset) during the session
  'no-card',              // no card in the reader
  'no-reader',            // no reader, or the named one is not attached
  'service-down',         // the smart-card service (pcscd) is not running
  'card-held',            // another program holds the card
  'server-check-failed',  // the bank server's answer to the card's number does not match
  'cancelled',            // the person cancelled or abandoned (a window, the PIN pad)
  'timed-out',            // the time ran out (the countdown, the PIN entry, the service)
  'aborted',              // the page's AbortSignal stopped it before the card was asked
  'wrong-card',           // the card put back is not the card first inserted
  'no-window',            // a window the operation needs cannot open here
  'invalid-input',        // an input has no valid form (nothing reached the card)
  'site-refused',         // this site may not use the card (1016)
  'card-refused',         // the card answered another status word
  'not-a-bank-card',      // the card has no financial application
  'failed',               // any other failure; result and uiSW12 say which
]);

// Kinds by PC/SC name, for the results PCSC_ERROR_NAMES knows.
const PCSC_KINDS = Object.freeze({
  SCARD_E_NO_SMARTCARD: 'no-card',
  SCARD_W_REMOVED_CARD: 'card-removed',
  SCARD_E_NOT_TRANSACTED: 'card-removed',
  SCARD_W_RESET_CARD: 'card-removed',
  SCARD_E_NO_READERS_AVAILABLE: 'no-reader',
  SCARD_E_UNKNOWN_READER: 'no-reader',
  SCARD_E_READER_UNAVAILABLE: 'no-reader',
  SCARD_E_NO_SERVICE: 'service-down',
  SCARD_E_SERVICE_STOPPED: 'service-down',
  SCARD_E_SHARING_VIOLATION: 'card-held',
  SCARD_E_TIMEOUT: 'timed-out',
  SCARD_E_CANCELLED: 'cancelled',
});

// Kinds of the plug-in's numbers in uiSW12 (the rest: 'failed').
const PLUGIN_KINDS = Object.freeze({
  1001: 'invalid-input', 1002: 'invalid-input', 1004: 'invalid-input', 1005: 'invalid-input',
  1006: 'invalid-input', 1007: 'invalid-input', 1008: 'invalid-input', 1009: 'invalid-input',
  1010: 'invalid-input', 1011: 'invalid-input', 1012: 'invalid-input', 1013: 'invalid-input',
  1014: 'invalid-input', 1018: 'invalid-input', 1022: 'invalid-input',
  1003: 'wrong-pin',
  1015: 'cancelled', 1020: 'cancelled',
  1017: 'not-a-bank-card',
  1019: 'server-check-failed',
  1021: 'timed-out', 2002: 'timed-out',
  1023: 'no-window', 2003: 'no-window',
  2010: 'wrong-card', 2011: 'wrong-card',
});
const SW_PIN_BLOCKED = 0x6983;

/**
 * The kind of an operation's failure from a method's result and uiSW12
 * (see ERROR_KINDS).
 */
export function errorKind(result, uiSW12) {
  if (result === RESULT_SITE_REFUSED) return 'site-refused';
  if (result < 0 && result !== RESULT_PLUGIN_ERROR) return PCSC_KINDS[pcscErrorName(result)] ?? 'failed';
  if (result !== 0 && result !== RESULT_PLUGIN_ERROR) return 'failed';
  if (Object.hasOwn(PLUGIN_KINDS, uiSW12)) return PLUGIN_KINDS[uiSW12];
  if ((uiSW12 & WRONG_PIN_MASK) === WRONG_PIN_TRIES_REMAIN) return 'wrong-pin';
  if (uiSW12 === SW_PIN_BLOCKED) return 'pin-blocked';
  return uiSW12 === SW_OK ? 'failed' : 'card-refused';
}

// What a result and uiSW12 mean in a language: the result's own meaning
// unless it only says "see uiSW12".
function failureMeaning(result, uiSW12, language) {
  if (result !== 0 && result !== RESULT_PLUGIN_ERROR) {
    const meaning = methodResultMeaning(result, language);
    if (meaning) return meaning;
  }
  return sw12Meaning(uiSW12, language) ?? methodResultMeaning(result, language) ??
         inLanguage(language, `result ${result}, uiSW12 ${uiSW12}`, `結果 ${result}，uiSW12 ${uiSW12}`);
}

/** The failure of an operation's method, as the page gets it. */
export function operationError(method, result, uiSW12) {
  const meaning = Object.fromEntries(LANGUAGES.map((language) => [language, failureMeaning(result, uiSW12, language)]));
  const kind = errorKind(result, uiSW12);
  const error = new WebATMError(kind, `${method}: ${meaning.en}`);
  Object.assign(error, { method, result, uiSW12, meaning });
  if ((uiSW12 & WRONG_PIN_MASK) === WRONG_PIN_TRIES_REMAIN) error.triesLeft = uiSW12 & ~WRONG_PIN_MASK;
  return error;
}

function invalidInput(message) {
  const error = new WebATMError('invalid-input', message);
  error.meaning = { en: message, 'zh-TW': `輸入資料不正確：${message}` };
  return error;
}

function abortedError(signal) {
  const error = new WebATMError('aborted', 'the page stopped the operation before the card was asked');
  error.meaning = { en: error.message, 'zh-TW': '網頁在詢問卡片之前停止了作業' };
  if (signal.reason !== undefined) error.cause = signal.reason;
  return error;
}

// ---- Input and output forms.

// An amount as the person reads it, in New Taiwan dollars: a number
// (1234.5) or a text ("1,234.50", "NT$1,234"), at most two decimals and
// twelve whole digits; money takes it in cents: "123450".
export function amountToMoney(amount) {
  let text;
  if (typeof amount === 'number') {
    if (!Number.isFinite(amount)) throw invalidInput(`the amount ${amount} is not a number of dollars`);
    text = amount.toFixed(2);
    if (Math.abs(Number(text) - amount) > 1e-9) throw invalidInput(`the amount ${amount} has more than two decimals`);
  } else if (typeof amount === 'string') {
    text = amount.trim().replace(/^NT\$\s*/i, '').replace(/,(?=\d{3}(\D|$))/g, '');
  } else {
    throw invalidInput('the amount is missing');
  }
  const parts = /^(\d{1,12})(?:\.(\d{1,2}))?$/.exec(text);
  if (!parts) throw invalidInput(`the amount ${JSON.stringify(String(amount))} is not dollars with at most two decimals`);
  const cents = BigInt(parts[1]) * 100n + BigInt((parts[2] ?? '').padEnd(2, '0'));
  return String(cents);
}

/** The amount of a money text (cents) as the person reads it: "NT$1,234.50", "NT$100". */
export function formatAmount(money) {
  const digits = String(money).replace(/^0+(?=\d)/, '');
  if (!/^\d+$/.test(digits)) throw invalidInput(`${JSON.stringify(money)} is not an amount in cents`);
  const whole = (digits.length > 2 ? digits.slice(0, -2) : '0').replace(/\B(?=(\d{3})+$)/g, ',');
  const cents = digits.padStart(3, '0').slice(-2);
  return `NT$${whole}${cents === '00' ? '' : '.' + cents}`;
}

// The PIN block VerifyPIN takes: the digits, then "F" to 16 characters.
function pinBlockOf(pin) {
  if (typeof pin !== 'string' || !/^\d{6,12}$/.test(pin)) throw invalidInput('the PIN is not 6 to 12 digits');
  return pin.padEnd(16, 'F');
}

function pinText(pin) {
  if (typeof pin !== 'string' || !/^\d{6,12}$/.test(pin)) throw invalidInput('the PIN is not 6 to 12 digits');
  return pin;
}

function textOf(length) {
  return (value, name) => {
    if (typeof value !== 'string' || (length !== undefined && value.length !== length))
      throw invalidInput(`${name} is not ${length === undefined ? 'a text' : `${length} characters`}`);
    return value;
  };
}

function accountIndex(value, name) {
  if (!Number.isInteger(value) || value < 1 || value > 8) throw invalidInput(`${name} is not an account number 1 to 8`);
  return value;
}

function integerOf(value, name) {
  if (!Number.isInteger(value)) throw invalidInput(`${name} is not an integer`);
  return value;
}

// "YYYYMMDDhhmmss" of now, the transactions' default DateTime.
function now14() {
  const d = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
}

const asText = (value) => value;
const asNumber = (value) => (value === '' ? undefined : Number(value));
const nonEmpty = (values) => values.filter((value) => value !== '');
const numbered = (prefix, from, count) => Array.from({ length: count }, (_, i) => `${prefix}${from + i}`);

// ---- The operations as data: inputs (name → [property, form, default]),
// the methods in order (a function between them runs the page's own step),
// the outputs (name → [property or properties, form]), and whether the
// card's answer must be 90 00. Inputs without a default must be given; an
// input whose default is null is left as the legacy object holds it.
// `clears`: properties emptied first, so that a card with fewer records
// shows none of an earlier card's.

const TRANSACTION_OUTPUTS = Object.freeze({
  account: ['Account', asText], icc: ['ICC', asText], tac: ['TAC', asText],
  tacLength: ['TACLen', asNumber], pcode: ['PCode', asText], mac: ['OptionData1', asText],
});
// A PIN input left out asks for secure entry (PinEntry 2: the reader's PIN
// pad where it has one, else the card service's PIN window); a PIN given
// is the page's own (PinEntry 0).
const SECURE_ENTRY = Symbol('secure PIN entry');
const PIN_ENTRY_PAGE = 0;
const PIN_ENTRY_SECURE = 2;
const PIN = ['Pin', pinText, SECURE_ENTRY];
const ACCOUNT = ['curAccntIndex', accountIndex];
const FD_CHK_CODE = ['FdChkCode', textOf(8)];
const DATA = ['OptionData1', textOf(), ''];
const AMOUNT = ['money', amountToMoney];
const FD_ID = ['FdId', textOf(8)];
const DATE_TIME = ['DateTime', textOf(14), now14];

export const OPERATIONS = Object.freeze({
  readers: {
    inputs: {}, methods: ['ConnectReader', 'ListReaders'], clears: numbered('caReader', 1, 5),
    outputs: { names: [numbered('caReader', 1, 5), nonEmpty] }, result: 'names',
  },
  useCard: {
    inputs: { reader: ['baReaderName', textOf()], noPullReaders: ['noPullPlugReader', textOf(), null] },
    methods: ['ConnectCard'],
    outputs: { reader: ['baReaderName', asText], atr: ['baATR', asText], pullPlug: ['isPullPlugReader', (v) => v === 'True'] },
  },
  accounts: {
    inputs: {}, methods: ['FiscListAccounts'], clears: [...numbered('account', 0, 8), 'issueNo'],
    outputs: { accounts: [numbered('account', 0, 8), nonEmpty] }, result: 'accounts',
  },
  importAccounts: {
    inputs: {}, methods: ['FiscListImportAccounts'], clears: numbered('importaccount', 0, 8),
    outputs: { accounts: [numbered('importaccount', 0, 8), nonEmpty] }, result: 'accounts',
  },
  serverCheck: {
    inputs: { answer: [null, (f, name) => { if (typeof f !== 'function') throw invalidInput(`${name} is not a function`); return f; }] },
    methods: ['GenRandomNumber', 'askServer', 'AuthenServer'],
    outputs: { randomNumber: ['randomNumber', asText] },
  },
  verifyPin: {
    inputs: { pin: ['baBuf', pinBlockOf, SECURE_ENTRY], reference: ['bPq', integerOf, 16] },
    methods: ['VerifyPIN'], cardAnswer: true, outputs: {},
  },
  changePin: {
    inputs: { newPin: PIN }, methods: ['ChangePIN'], cardAnswer: true, outputs: {},
  },
  inquiry: {
    inputs: { pin: PIN, account: ACCOUNT, fdChkCode: FD_CHK_CODE, data: DATA },
    methods: ['FiscCardInquiry'], cardAnswer: true, outputs: TRANSACTION_OUTPUTS,
  },
  transfer: {
    inputs: { pin: PIN, account: ACCOUNT, amount: AMOUNT, fdId: FD_ID, fdChkCode: FD_CHK_CODE, dateTime: DATE_TIME,
              payeeAccount: ['ImprtAccnt', textOf(16)], payeeBank: ['AcceptNo', textOf()], data: DATA },
    methods: ['FiscCardTransfer'], cardAnswer: true, outputs: TRANSACTION_OUTPUTS,
  },
  tax: {
    inputs: { pin: PIN, account: ACCOUNT, amount: AMOUNT, fdId: FD_ID, fdChkCode: FD_CHK_CODE, dateTime: DATE_TIME,
              paymentType: ['PaymentType', textOf(5)], billNumber: ['CancelNo', textOf(16)], data: DATA },
    methods: ['FiscCardTax'], cardAnswer: true, outputs: TRANSACTION_OUTPUTS,
  },
  payment: {
    inputs: { pin: PIN, account: ACCOUNT, amount: AMOUNT, fdId: FD_ID, fdChkCode: FD_CHK_CODE, dateTime: DATE_TIME,
              merchantId: ['MerchantID', textOf()], data: DATA },
    methods: ['FiscCardPayment'], cardAnswer: true, outputs: TRANSACTION_OUTPUTS,
  },
  purchase: {
    inputs: { pin: PIN, account: ACCOUNT, amount: AMOUNT, fdId: FD_ID, fdChkCode: FD_CHK_CODE, dateTime: DATE_TIME,
              data: DATA },
    methods: ['FiscCardExpense'], cardAnswer: true, outputs: TRANSACTION_OUTPUTS,
  },
  tradeLog: {
    inputs: {}, methods: ['FiscListTradeLog'], clears: numbered('tradeLog', 1, 10),
    outputs: { records: [numbered('tradeLog', 1, 10), nonEmpty] }, result: 'records',
  },
  releaseCard: {
    inputs: { disposition: ['iDisConnectType', integerOf, null] }, methods: ['DisConnectCard'], outputs: {},
  },
  releaseReader: {
    inputs: {}, methods: ['DisConnectReader'], outputs: {},
  },
});

// The page's own step between methods, by name.
const PAGE_STEPS = Object.freeze({
  // The card's number goes to the bank's server; its answer to AuthenServer.
  async askServer(service, given) {
    const answer = await given.answer(service.randomNumber);
    if (typeof answer !== 'string') throw invalidInput('the server\'s answer is not a text');
    service.OptionData1 = answer;
  },
});

// Every operation's methods are the legacy object's or a page step, every
// property it names is one, and every method a page may want has one.
function checkOperations() {
  const covered = new Set();
  for (const [name, operation] of Object.entries(OPERATIONS)) {
    for (const method of operation.methods) {
      if (!METHODS.includes(method) && !Object.hasOwn(PAGE_STEPS, method))
        throw new Error(`operation ${name}: no method ${method}`);
      covered.add(method);
    }
    const properties = [...Object.values(operation.inputs).map(([property]) => property),
                        ...Object.values(operation.outputs).flatMap(([property]) => property),
                        ...(operation.clears ?? [])].filter((property) => property !== null);
    for (const property of properties)
      if (!Object.hasOwn(PROPERTY_TYPES, property)) throw new Error(`operation ${name}: no property ${property}`);
  }
  // Left to the legacy object: the status queries and the old polling.
  const legacyOnly = ['GetCardStatus', 'CheckCardInsert', 'GetReaderStatus', 'ReConnectCard'];
  for (const method of METHODS)
    if (!covered.has(method) && !legacyOnly.includes(method)) throw new Error(`no operation calls ${method}`);
}
checkOperations();

/**
 * The card service with one async function per operation (see OPERATIONS);
 * `legacy` is the object of the 21 methods and 74 properties underneath.
 * Card and reader events are the legacy object's: listen on `legacy`.
 */
export class WebATM {
  #running = null;

  constructor(legacy) {
    this.legacy = legacy;
  }

  get path() { return this.legacy.path; }

  // One frame for every operation: the inputs checked and written, each
  // method called and judged, the outputs read.
  async run(name, given = {}, { signal } = {}) {
    const operation = OPERATIONS[name];
    if (!operation) throw new TypeError(`no operation ${name}`);
    if (this.#running) throw busyError(`${name} (${this.#running} runs)`);
    this.#running = name;
    try {
      return await this.#run(name, operation, given ?? {}, signal);
    } finally {
      this.#running = null;
    }
  }

  async #run(name, operation, given, signal) {
    const writes = [];
    const page = {};
    for (const [input, [property, form, fallback]] of Object.entries(operation.inputs)) {
      let value = given[input];
      if (fallback === SECURE_ENTRY) writes.push(['PinEntry', value === undefined ? PIN_ENTRY_SECURE : PIN_ENTRY_PAGE]);
      if (value === undefined) {
        if (fallback === null || fallback === SECURE_ENTRY) continue;
        if (fallback === undefined) throw invalidInput(`${name}: ${input} is missing`);
        value = typeof fallback === 'function' ? fallback() : fallback;
      }
      value = form(value, input);
      if (property === null) page[input] = value;
      else writes.push([property, value]);
    }
    const service = this.legacy;
    const stopIfAborted = () => { if (signal && signal.aborted) throw abortedError(signal); };
    stopIfAborted();
    try {
      for (const property of operation.clears ?? []) service[property] = '';
      for (const [property, value] of writes) service[property] = value;
    } catch (error) {
      // A site the card service does not serve may not write either.
      if (error instanceof WebATMError && error.code === 'refused')
        throw operationError(operation.methods[0], RESULT_SITE_REFUSED, 0);
      throw error;
    }
    for (const method of operation.methods) {
      stopIfAborted();
      if (Object.hasOwn(PAGE_STEPS, method)) {
        await PAGE_STEPS[method](service, page);
        continue;
      }
      const result = await service[method]();
      const uiSW12 = result === RESULT_SITE_REFUSED ? 0 : service.uiSW12;
      const cardFailed = operation.cardAnswer && uiSW12 !== SW_OK;
      if (result !== 0 || cardFailed) throw operationError(method, result, uiSW12);
    }
    const outputs = {};
    for (const [output, [property, form]] of Object.entries(operation.outputs))
      outputs[output] = form(Array.isArray(property) ? property.map((p) => service[p]) : service[property]);
    return operation.result ? outputs[operation.result] : outputs;
  }
}
for (const name of Object.keys(OPERATIONS)) {
  Object.defineProperty(WebATM.prototype, name, {
    value: function (given, options) { return this.run(name, given, options); },
    enumerable: false,
  });
}

/**
 * The card service with its operations (WebATM); options as connect()'s.
 * Rejects as connect() does.
 */
export async function open(options = {}) {
  return new WebATM(await connect(options));
}
