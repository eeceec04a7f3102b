// The transcript of a page session in a real browser, line for line as the
// browser stand-in writes it (browser/call_transcript.h): every method call
// with its result and then uiSW12, each with its meaning from the page
// library's tables (made from the plug-in's own), every property the page
// reads or writes (the PIN and the PIN block only by their length), the
// bank server's requests, and the page's own lines ([#id] text).
import { methodResultMeaning, sw12Meaning } from '../../../pagelib/webatm.js';

const SECRET = new Set(['Pin', 'baBuf']);
const FIRST_STATUS_WORD = 0x6000;
const PLUGIN_STOPPED = -1001;

function hex(value, digits) {
  return `0x${(value >>> 0).toString(16).toUpperCase().padStart(digits, '0')}`;
}

function withMeaning(text, meaning) {
  return `${text}: ${meaning ?? 'no meaning in the table'}`;
}

export function describeMethodResult(result) {
  if (result < 0 && result !== PLUGIN_STOPPED)
    return withMeaning(`${result} = ${hex(result, 8)}`, methodResultMeaning(result));
  return withMeaning(String(result), methodResultMeaning(result));
}

export function describeSW12(sw12) {
  if (sw12 === 0) return '0: no card answer yet';
  const text = sw12 >= FIRST_STATUS_WORD ? `${sw12} = ${hex(sw12, 4)}` : String(sw12);
  return withMeaning(text, sw12Meaning(sw12));
}

function shown(value) {
  if (typeof value === 'string') return `"${value}"`;
  if (value === undefined) return 'undefined';
  return String(value);
}

// The lines of one trace event (the page hands secrets over as their length).
export function traceLines(event) {
  switch (event.type) {
    case 'call': return [`call ${event.method}() = ${describeMethodResult(event.result)}`,
                         event.uiSW12 === undefined ? '     uiSW12: not readable by this page'
                                                    : `     uiSW12 = ${describeSW12(event.uiSW12)}`];
    case 'read':
      if (event.name === 'uiSW12') return [];  // the call's line shows it already
      return [event.refused ? `read ${event.name}: refused by the plug-in` : `read ${event.name} = ${shown(event.value)}`];
    case 'set': {
      const value = SECRET.has(event.name) ? `(${event.length} characters, not shown)` : shown(event.value);
      return [`set ${event.name} = ${value}${event.accepted ? '' : ': refused by the plug-in'}`];
    }
    case 'text': return [`[#${event.id}] ${event.text}`];
    case 'error': return [`uncaught ${event.message}`];
    default: return [];
  }
}

// Runs in the page before any of its scripts: hands every call, read and
// write of the page library (as the trace of each card service it makes), and every text written into an element with an
// id, to the test through the exposed function webatmTranscriptSink.
// window.webatmTraceSent counts what it handed over, so the test can wait
// for the rest (over WebDriver BiDi the events come in late).
export function pageWatcher() {
  window.webatmTraceSent = 0;
  const send = (event) => {
    window.webatmTraceSent += 1;
    window.webatmTranscriptSink(event);
  };
  // The library hands the PIN and the PIN block over by their length only.
  // A recorder of the test may wrap the trace (webatmTraceWrappers).
  let trace = (event) => send({ ...event });
  for (const wrap of window.webatmTraceWrappers ?? []) trace = wrap(trace);
  // Every card service the library makes (an EventTarget) gets the trace,
  // as connect({ trace }) would give it, so the page runs as it stands.
  const Original = window.EventTarget;
  window.EventTarget = class extends Original {
    constructor(...args) {
      super(...args);
      let own = null;
      Object.defineProperty(this, '_trace', {
        configurable: true,
        get: () => (own ? (event) => { trace(event); own(event); } : trace),
        set: (given) => { own = given; },
      });
    }
  };
  new MutationObserver((records) => {
    for (const record of records) {
      const element = record.target.nodeType === Node.TEXT_NODE ? record.target.parentElement : record.target;
      if (element && element.id && record.type === 'childList')
        send({ type: 'text', id: element.id, text: element.textContent });
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
}
