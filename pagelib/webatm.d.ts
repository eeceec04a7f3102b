// Types of webatm.js, the web ATM card service for a bank's page.

/** The product's version ("1.0.0"). */
export const VERSION: string;

/** Why the card service could not be reached or did not answer. */
export type WebATMErrorCode =
  | 'no-card-service'   // neither the plug-in nor the browser extension is on this page, or the extension does not serve it
  | 'host-missing'      // the extension is there, but the native host is not installed
  | 'host-forbidden'    // the native host does not allow this extension (Chromium; Firefox: 'host-missing')
  | 'host-ended'        // the native host ended: the call that ran, or else the next call or write, is told; the call after that starts a new host
  | 'busy'              // a method of this card service is running: the call or write was not done
  | 'protocol'          // the native host speaks another protocol
  | 'refused'           // this page may not use that property
  | 'host-error';       // the host refused the request; hostCode says why

export class WebATMError extends Error {
  readonly name: 'WebATMError';
  readonly code: WebATMErrorCode;
  /** The host's error code, for 'host-error' ('busy', 'bad-value', ...). */
  readonly hostCode?: string;
  /** What the page switches on: the code, or for a failed operation of WebATM its kind. */
  readonly kind: WebATMErrorCode | ErrorKind;
  /** For a failed operation: the method that failed, its result and uiSW12. */
  readonly method?: string;
  readonly result?: number;
  readonly uiSW12?: number;
  /** For a failed operation: what it means, in each language. */
  readonly meaning?: Readonly<Record<Language, string>>;
  /** For a wrong PIN the card counted: the tries left. */
  readonly triesLeft?: number;
  constructor(code: WebATMErrorCode, message: string, hostCode?: string);
}

/**
 * A card inserted or removed, or a reader added or removed. It carries the
 * reader's name and nothing of the card.
 */
export class CardEvent extends Event {
  readonly type: 'cardinserted' | 'cardremoved' | 'readerschange';
  /** The reader's name. */
  readonly reader: string;
  /** For readerschange: whether the reader came or went. */
  readonly change?: 'added' | 'removed';
  constructor(type: 'cardinserted' | 'cardremoved' | 'readerschange', reader: string, change?: 'added' | 'removed');
}

/** The event types of cards and readers. */
export const CARD_EVENTS: readonly ('cardinserted' | 'cardremoved' | 'readerschange')[];

/** The events of the card service. */
export interface CardServiceEventMap {
  /**
   * The native host ended (over the extension); the next call or write rejects with 'host-ended'.
   * Also when the page is left (pagehide): shown again, its next call runs on a new host, afresh.
   */
  hostended: Event;
  /** A card was put into a reader. */
  cardinserted: CardEvent;
  /** A card was taken out of a reader. */
  cardremoved: CardEvent;
  /** A reader came or went (also when the PC/SC service stopped or came back). */
  readerschange: CardEvent;
}

/**
 * The card service: every method of the plug-in, giving back a Promise of
 * its integer result, and every property. The same on both paths: a read
 * gives what the card service holds, also at once after a write (the stored
 * form: `money` 14 characters, `Pin` the 16-character block, `MerchantID`
 * 30, `isPullPlugReader` after `baReaderName`); writes go out in order. One
 * method at a time: a call or a write while a method runs throws (or
 * rejects with) a WebATMError 'busy' and does nothing. A text property takes
 * only a string and an integer property only a number or a boolean (a
 * TypeError otherwise); a property this page may not use throws a
 * WebATMError 'refused', as the plug-in does.
 */
export interface CardService extends EventTarget {
  addEventListener<K extends keyof CardServiceEventMap>(type: K, listener: (event: CardServiceEventMap[K]) => void,
                                                        options?: boolean | AddEventListenerOptions): void;
  addEventListener(type: string, listener: EventListenerOrEventListenerObject | null,
                   options?: boolean | AddEventListenerOptions): void;
  /** 'plugin' over the NPAPI plug-in's object, 'extension' over the browser extension. */
  readonly path: 'plugin' | 'extension';
  /**
   * Over the extension: 'direct' where the page reaches the extension's
   * worker itself (Chromium-family browsers), else 'content-script'
   * (undefined over the plug-in).
   */
  readonly route?: 'direct' | 'content-script';
  /** False when the card service refuses this page's site: every method then gives back 1016. */
  readonly allowed: boolean;
  /** The native host's version (undefined over the plug-in). */
  readonly version: string | undefined;
  /** Resolves once every request so far is answered; rejects with the first failed write. */
  settle(): Promise<void>;
  /**
   * Starts the card and reader events (adding a listener of one does it
   * too); resolves true once the card service knows every reader's state,
   * so the next change fires, false when it cannot watch.
   */
  watch(): Promise<boolean>;
  /** Ends the native host of this page; nothing is answered afterwards. */
  close(): void;

  // BEGIN generated tables: made from the plug-in's own tables by webatm-pagelib-tables; do not edit.
  ConnectReader(): Promise<number>;
  ListReaders(): Promise<number>;
  ConnectCard(): Promise<number>;
  DisConnectReader(): Promise<number>;
  DisConnectCard(): Promise<number>;
  GetCardStatus(): Promise<number>;
  FiscListAccounts(): Promise<number>;
  FiscListImportAccounts(): Promise<number>;
  VerifyPIN(): Promise<number>;
  FiscCardInquiry(): Promise<number>;
  FiscCardTransfer(): Promise<number>;
  ChangePIN(): Promise<number>;
  FiscCardTax(): Promise<number>;
  FiscCardPayment(): Promise<number>;
  CheckCardInsert(): Promise<number>;
  GetReaderStatus(): Promise<number>;
  ReConnectCard(): Promise<number>;
  FiscListTradeLog(): Promise<number>;
  FiscCardExpense(): Promise<number>;
  GenRandomNumber(): Promise<number>;
  AuthenServer(): Promise<number>;
  iNoR: number;
  caReader1: string;
  caReader2: string;
  caReader3: string;
  caReader4: string;
  caReader5: string;
  baReaderName: string;
  iDisConnectType: number;
  ulProtocol: number;
  ulState: number;
  ulLen: number;
  baATR: string;
  account0: string;
  account1: string;
  account2: string;
  account3: string;
  account4: string;
  account5: string;
  account6: string;
  account7: string;
  importaccount0: string;
  importaccount1: string;
  importaccount2: string;
  importaccount3: string;
  importaccount4: string;
  importaccount5: string;
  importaccount6: string;
  importaccount7: string;
  issueNo: string;
  Remark: string;
  bPq: number;
  baBuf: string;
  Pin: string;
  FdId: string;
  FdChkCode: string;
  curAccntIndex: number;
  Account: string;
  ICC: string;
  TACLen: string;
  TAC: string;
  PCode: string;
  money: string;
  AcceptNo: string;
  ImprtAccnt: string;
  DateTime: string;
  AgencyNo: string;
  uiSW12: number;
  PaymentType: string;
  CancelNo: string;
  MerchantID: string;
  CheckPINLength: number;
  CheckPINType: number;
  dwAttrId: number;
  pbAttr: string;
  pcbAttrLen: number;
  iResetType: number;
  InquiryTxnID: string;
  TransferTxnID: string;
  tradeLog1: string;
  tradeLog2: string;
  tradeLog3: string;
  tradeLog4: string;
  tradeLog5: string;
  tradeLog6: string;
  tradeLog7: string;
  tradeLog8: string;
  tradeLog9: string;
  tradeLog10: string;
  OptionData1: string;
  SupportURL: string;
  ExpenseTxnID: string;
  noPullPlugReader: string;
  isPullPlugReader: string;
  randomNumber: string;
  PinEntry: number;
  // END generated tables
}

export type TraceEvent =
  | { type: 'call'; method: string; result: number; uiSW12: number | undefined }
  | { type: 'read'; name: string; value?: number | string; refused?: true }
  // Pin and baBuf: no value, only the length of what was written.
  | { type: 'set'; name: string; value?: unknown; length?: number; accepted: boolean };

export interface ConnectOptions {
  /** The plug-in's element or a selector; by default the first element of the plug-in's type. */
  plugin?: Element | string;
  /** How long to wait for the browser extension to answer, in ms (default 1000). */
  extensionTimeout?: number;
  /**
   * Watches every call, read and write, for transcripts (none by default;
   * Pin and baBuf only by their length).
   */
  trace?: (event: TraceEvent) => void;
  /** The window of the page (default: the global one). */
  window?: Window;
}

/**
 * The card service of this page: the plug-in's object where the plug-in is
 * on the page, else the browser extension's native host. Rejects with a
 * WebATMError 'no-card-service', 'host-missing', 'host-forbidden',
 * 'host-ended' or 'protocol'.
 */
export function connect(options?: ConnectOptions): Promise<CardService>;

/** The 21 method names, in the plug-in's order. */
export const METHODS: readonly string[];
/** The 75 property names, in the plug-in's order. */
export const PROPERTIES: readonly string[];
/** Each property's type. */
export const PROPERTY_TYPES: Readonly<Record<string, 'integer' | 'text'>>;
/** Meanings of the numbers methods give back (English; _ZH: Traditional Chinese). */
export const METHOD_RESULTS: Readonly<Record<number, string>>;
export const METHOD_RESULTS_ZH: Readonly<Record<number, string>>;
/** Meanings of the plug-in's own numbers held in uiSW12. */
export const PLUGIN_ERRORS: Readonly<Record<number, string>>;
export const PLUGIN_ERRORS_ZH: Readonly<Record<number, string>>;
/** Meanings of the card status words commonly held in uiSW12. */
export const STATUS_WORDS: Readonly<Record<number, string>>;
export const STATUS_WORDS_ZH: Readonly<Record<number, string>>;
/** Meanings of the PC/SC errors a page commonly meets, by the (negative) result. */
export const PCSC_ERRORS: Readonly<Record<number, string>>;
export const PCSC_ERRORS_ZH: Readonly<Record<number, string>>;
/** Their PC/SC names (SCARD_E_...). */
export const PCSC_ERROR_NAMES: Readonly<Record<number, string>>;
/** The meaning of any other negative result, and of a wrong PIN's status word (63Cx). */
export const PCSC_ERROR_OTHER: Readonly<Record<Language, string>>;
export const WRONG_PIN: Readonly<Record<Language, string>>;

/** The languages of the meanings. */
export type Language = 'en' | 'zh-TW';
export const LANGUAGES: readonly Language[];

export const RESULT_OK: 0;
export const RESULT_SITE_REFUSED: 1016;
export const RESULT_PLUGIN_ERROR: -1001;
export const SW_OK: 0x9000;

/** The meaning of a method's result (PC/SC errors included), or undefined; English by default. */
export function methodResultMeaning(result: number, language?: Language): string | undefined;
/** The PC/SC name of an error a method gave back, or undefined. */
export function pcscErrorName(result: number): string | undefined;
/** The meaning of a uiSW12 value (a plug-in number or a card status word), or undefined; English by default. */
export function sw12Meaning(sw12: number, language?: Language): string | undefined;

// ---- The modern layer: one async function per operation.

/** The kinds of a failed operation (WebATMError.kind). */
export type ErrorKind =
  | 'wrong-pin' | 'pin-blocked' | 'card-removed' | 'no-card' | 'no-reader' | 'service-down' | 'card-held'
  | 'server-check-failed' | 'cancelled' | 'timed-out' | 'aborted' | 'wrong-card' | 'no-window'
  | 'invalid-input' | 'site-refused' | 'card-refused' | 'not-a-bank-card' | 'failed';
export const ERROR_KINDS: readonly ErrorKind[];
/** The operations as data: inputs, methods, outputs (see webatm.js). */
export const OPERATIONS: Readonly<Record<string, unknown>>;
/** The kind of a method's failure from its result and uiSW12. */
export function errorKind(result: number, uiSW12: number): ErrorKind;
/** The error an operation rejects with for that method's result and uiSW12. */
export function operationError(method: string, result: number, uiSW12: number): WebATMError;

/**
 * An amount as the person reads it, in New Taiwan dollars: 1234.5, "1,234.50"
 * or "NT$1,234"; at most two decimals and twelve whole digits.
 */
export type Amount = number | string;
/** The money text (cents) of an amount: 1234.5 gives "123450". */
export function amountToMoney(amount: Amount): string;
/** A money text (cents) as the person reads it: "123450" gives "NT$1,234.50". */
export function formatAmount(money: string): string;

export interface OperationOptions {
  /** Stops the operation with 'aborted' while the card has not yet been asked. */
  signal?: AbortSignal;
}

/** What every transaction gives back. */
export interface TransactionOutputs {
  /** The outgoing account used (16 characters). */
  account: string;
  /** The card's data returned with the TAC (its counter, 8 characters). */
  icc: string;
  /** The TAC as hex text. */
  tac: string;
  /** The TAC's length in bytes. */
  tacLength: number | undefined;
  /** The transaction-type code. */
  pcode: string;
  /** The MAC over the TAC and the page's data. */
  mac: string;
}

interface TransactionInputs {
  /** The PIN, 6 to 12 digits; left out: the person types it outside the page (secure entry). */
  pin?: string;
  /** The outgoing account: 1 for the first of accounts(). */
  account: number;
  fdChkCode: string;
  /** The page's data the MAC seals (default ''). */
  data?: string;
}
interface PaymentInputs extends TransactionInputs {
  amount: Amount;
  fdId: string;
  /** YYYYMMDDhhmmss; default now. */
  dateTime?: string;
}

export class WebATM {
  constructor(legacy: CardService);
  /** The object of the 21 methods and 74 properties underneath; card and reader events come from it. */
  readonly legacy: CardService;
  readonly path: 'plugin' | 'extension';
  /** The attached readers' names (at most five). */
  readers(given?: {}, options?: OperationOptions): Promise<string[]>;
  /** Connects to the card in that reader. */
  useCard(given: { reader: string; noPullReaders?: string }, options?: OperationOptions):
    Promise<{ reader: string; atr: string; pullPlug: boolean }>;
  /** The card's outgoing accounts. */
  accounts(given?: {}, options?: OperationOptions): Promise<string[]>;
  /** The card's designated incoming accounts. */
  importAccounts(given?: {}, options?: OperationOptions): Promise<string[]>;
  /** The bank's server check: answer(randomNumber) gives the server's answer. */
  serverCheck(given: { answer: (randomNumber: string) => Promise<string> | string }, options?: OperationOptions):
    Promise<{ randomNumber: string }>;
  /** Without a pin the person types it on the reader's PIN pad, or else in the card service's PIN window. */
  verifyPin(given?: { pin?: string; reference?: number }, options?: OperationOptions): Promise<{}>;
  /** Without a newPin the person types the old PIN and the new one twice outside the page. */
  changePin(given?: { newPin?: string }, options?: OperationOptions): Promise<{}>;
  inquiry(given: TransactionInputs, options?: OperationOptions): Promise<TransactionOutputs>;
  transfer(given: PaymentInputs & { payeeAccount: string; payeeBank: string }, options?: OperationOptions):
    Promise<TransactionOutputs>;
  tax(given: PaymentInputs & { paymentType: string; billNumber: string }, options?: OperationOptions):
    Promise<TransactionOutputs>;
  payment(given: PaymentInputs & { merchantId: string }, options?: OperationOptions): Promise<TransactionOutputs>;
  purchase(given: PaymentInputs, options?: OperationOptions): Promise<TransactionOutputs>;
  /** The card's transaction log, newest first, each record as hex text. */
  tradeLog(given?: {}, options?: OperationOptions): Promise<string[]>;
  /** Lets the card go (disposition: iDisConnectType, default as the object holds it). */
  releaseCard(given?: { disposition?: number }, options?: OperationOptions): Promise<{}>;
  releaseReader(given?: {}, options?: OperationOptions): Promise<{}>;
}

/** The card service with its operations; options and rejections as connect()'s. */
export function open(options?: ConnectOptions): Promise<WebATM>;
