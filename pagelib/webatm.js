// webatm.js: the web ATM card service for a bank's page.
//
// One page serves every browser: where the NPAPI plug-in is on the page
// (an <embed type="application/qelt-webatm-plugin">) the library drives its
// object; everywhere else it talks to the browser extension, which runs the
// native host webatm-host. Both give the same 21 methods and 74 properties
// under the same names; each method gives back a Promise of the method's
// integer result. Property writes go out in the order they were made; a
// property read gives the value as of the last answer from the card service.
//
//   import { connect } from './webatm.js';
//   const atm = await connect();
//   if (await atm.ConnectReader() === 0) ...
//
// Standard ES2022, no build step, no dependencies.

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
/** The 74 properties, in the plug-in's order, each 'integer' or 'text'. */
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
});
/** Meanings of the numbers methods give back. */
export const METHOD_RESULTS = Object.freeze({
  0: 'success',
  1: 'CheckCardInsert: no card is present; GenRandomNumber: the card exchange failed',
  1016: 'the site check refused the page',
  '-1001': 'the operation stopped on a condition of its own; uiSW12 says which',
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
// END generated tables

/** The 74 property names, in the plug-in's order. */
export const PROPERTIES = Object.freeze(Object.keys(PROPERTY_TYPES));

export const RESULT_OK = 0;
export const RESULT_SITE_REFUSED = 1016;
export const RESULT_PLUGIN_ERROR = -1001;
export const SW_OK = 0x9000;

const PLUGIN_MIME_TYPE = 'application/qelt-webatm-plugin';
const PROTOCOL = 1;
// Status words start at 6000 hex; the plug-in's own numbers lie far below.
const FIRST_STATUS_WORD = 0x6000;
const PIN_TRIES_MASK = 0xFFF0;
const PIN_TRIES_REMAIN = 0x63C0;

/** The meaning of a method's result, or undefined. */
export function methodResultMeaning(result) {
  if (Object.hasOwn(METHOD_RESULTS, result)) return METHOD_RESULTS[result];
  if (result < 0) return 'an error code of the PC/SC service';
  return undefined;
}

/** The meaning of a uiSW12 value (a plug-in number or a card status word), or undefined. */
export function sw12Meaning(sw12) {
  if (Object.hasOwn(PLUGIN_ERRORS, sw12)) return PLUGIN_ERRORS[sw12];
  if (sw12 >= FIRST_STATUS_WORD && Object.hasOwn(STATUS_WORDS, sw12)) return STATUS_WORDS[sw12];
  if ((sw12 & PIN_TRIES_MASK) === PIN_TRIES_REMAIN) return 'card: wrong PIN, tries remain (63 Cx)';
  return undefined;
}

/**
 * Why the card service could not be reached or did not answer. `code` is one of
 *   'no-card-service'  neither the plug-in nor the browser extension is on this page,
 *                      or the extension does not serve this page (the message says why)
 *   'host-missing'     the extension is there, but the native host is not installed
 *   'host-forbidden'   the native host is installed, but does not allow this extension
 *                      (Chromium; Firefox reports this as 'host-missing')
 *   'host-ended'       the native host ended before it answered (the next call starts a new one)
 *   'protocol'         the native host speaks another protocol
 *   'refused'          this page may not use that property
 *   'host-error'       the host refused the request; `hostCode` says why
 */
export class WebATMError extends Error {
  constructor(code, message, hostCode = undefined) {
    super(message);
    this.name = 'WebATMError';
    this.code = code;
    if (hostCode !== undefined) this.hostCode = hostCode;
  }
}

function refusedProperty(name) {
  return new WebATMError('refused', `this page may not use the property ${name}`);
}

// Values the plug-in takes for a property: a text property only a string
// (it refuses anything else), an integer property a number or a boolean.
function checkedValue(name, value) {
  const type = PROPERTY_TYPES[name];
  if (type === 'text' && typeof value !== 'string')
    throw new TypeError(`${name} takes a string, not ${typeof value}`);
  if (type === 'integer' && typeof value !== 'boolean' &&
      !(typeof value === 'number' && Number.isFinite(value)))
    throw new TypeError(`${name} takes a finite number`);
  return value;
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
        this._trace({ type: 'read', name, value });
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
          this._trace({ type: 'set', name, value, accepted: false });
          throw error;
        }
        this._trace({ type: 'set', name, value, accepted: true });
      },
      enumerable: true,
    });
  }
}

// ---- Over the NPAPI plug-in's object: every call answers at once.

class PluginCardService {
  #object;

  constructor(object, trace) {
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
    try {
      return Promise.resolve(this.#object[method]());
    } catch (error) {
      return Promise.reject(error);
    }
  }

  _read(name) { return this.#object[name]; }

  _write(name, value) { this.#object[name] = checkedValue(name, value); }

  settle() { return Promise.resolve(); }

  close() {}
}
defineCardService(PluginCardService.prototype);

// ---- Over the browser extension: the page's channel to its content script.

const PAGE_TAG = 'webatm-page';
const EXTENSION_TAG = 'webatm-extension';

class ExtensionChannel {
  #window;
  #listeners = new Set();

  constructor(win) {
    this.#window = win;
    win.addEventListener('message', (event) => {
      // Only the content script of this very window answers: a message
      // from a frame or another window is none of ours.
      if (event.source !== win || event.origin !== win.location.origin) return;
      const data = event.data;
      if (!data || data.tag !== EXTENSION_TAG || data.v !== PROTOCOL) return;
      for (const listener of this.#listeners) listener(data);
    });
  }

  listen(listener) {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  post(message) {
    this.#window.postMessage({ tag: PAGE_TAG, v: PROTOCOL, ...message }, this.#window.location.origin);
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

function hostFailure(error) {
  const known = ['no-card-service', 'host-missing', 'host-forbidden', 'host-ended', 'protocol'];
  const code = error && known.includes(error.code) ? error.code : 'host-ended';
  const message = (error && typeof error.message === 'string' && error.message) ||
                  'the card service ended';
  return new WebATMError(code, message);
}

class ExtensionCardService {
  #channel;
  #state = 'open';       // 'open', 'ended' (the host is gone; the next request starts one), 'closed'
  #opening = null;       // the promise of a new host while one starts
  #mirror = new Map();   // the last values the host gave
  #allowed = false;
  #nextId = 1;
  #unsent = [];          // requests waiting for the host or for a running call
  #sent = new Map();     // id -> request awaiting its answer
  #callRunning = false;  // the host reads nothing while a method runs
  #writeFailures = [];

  constructor(channel, hello, trace) {
    this.#channel = channel;
    this._trace = trace;
    this.path = 'extension';
    this.#takeHello(hello);
    channel.listen((data) => this.#fromExtension(data));
  }

  get allowed() { return this.#allowed; }

  _call(method) { return this.#request({ type: 'call', method }); }

  _read(name) {
    if (!this.#mirror.has(name)) throw refusedProperty(name);
    return this.#mirror.get(name);
  }

  _write(name, value) {
    if (!this.#allowed && name !== 'SupportURL') throw refusedProperty(name);
    if (this.#state === 'closed') throw new WebATMError('host-ended', 'the card service was closed');
    this.#request({ type: 'set', name, value: checkedValue(name, value) })
      .catch((error) => this.#writeFailures.push(error));
  }

  /** Resolves once every request so far is answered; rejects with the first failed write. */
  async settle() {
    await Promise.allSettled([...this.#sent.values(), ...this.#unsent].map((r) => r.done));
    const failures = this.#writeFailures.splice(0);
    if (failures.length > 0) throw failures[0];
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
  #reopen() {
    if (this.#opening) return;
    this.#state = 'opening';
    this.#opening = openHost(this.#channel).then(
      (hello) => {
        this.#opening = null;
        if (this.#state !== 'opening') return;
        this.#takeHello(hello);
        this.#state = 'open';
        this.#pump();
      },
      (error) => {
        this.#opening = null;
        if (this.#state !== 'opening') return;
        this.#state = 'ended';
        this.#failAll(error);
      });
  }

  #fromExtension(data) {
    if (data.kind === 'answer') this.#answered(data.answer);
    else if (data.kind === 'ended' && this.#state === 'open') {
      this.#state = 'ended';
      this.#failAll(hostFailure(data.error));
    }
  }

  #answered(answer) {
    if (!answer || typeof answer !== 'object') return;
    const request = this.#sent.get(answer.id);
    if (!request) return;
    this.#sent.delete(answer.id);
    if (request.message.type === 'call') this.#callRunning = false;
    if (answer.ok === true) {
      for (const [name, value] of Object.entries(answer.changed ?? {})) this.#mirror.set(name, value);
      if (request.message.type === 'get') this.#mirror.set(request.message.name, answer.value);
      request.resolve(request.message.type === 'call' ? answer.result : undefined);
    } else {
      const error = answer.error ?? {};
      request.reject(new WebATMError('host-error', error.message ?? 'the card service refused the request',
                                     error.code));
    }
    this.#pump();
  }

  #failAll(error) {
    const waiting = [...this.#sent.values(), ...this.#unsent];
    this.#sent.clear();
    this.#unsent = [];
    this.#callRunning = false;
    for (const request of waiting) request.reject(error);
  }
}
defineCardService(ExtensionCardService.prototype);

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
 *                             value, accepted}; by default globalThis.webatmTrace, if a
 *                             function (a test or demo sets it before the page runs)
 * Rejects with a WebATMError: 'no-card-service', 'host-missing', 'host-forbidden',
 * 'host-ended' or 'protocol'.
 */
export async function connect(options = {}) {
  const win = options.window ?? globalThis.window;
  const trace = options.trace ?? (win && typeof win.webatmTrace === 'function' ? win.webatmTrace : null);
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
  await pong;
  const service = new ExtensionCardService(channel, await openHost(channel), trace);
  extensionService = { window: win, service };
  return service;
}
