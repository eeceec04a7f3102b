// A page of one's own in a real browser (scripts/run-page.sh --browser
// chromium|firefox): the page's folder served as the bank's site under
// /atm/ (the page library under /pagelib/), the build's extension and
// native host, and the session's transcript printed as it goes, in the
// browser stand-in's form.
//   WEBATM_BROWSER_TEST_CONFIG=build/tests/browsers/config.json \
//     node run_page.mjs --family chromium|firefox --folder DIR [--visible] [--stay]
//                       [--values FILE] [--click ID,ID...] URL
// The native host gets WEBATM_PERSON (the presence checks' and the PIN
// window's person) from the environment. Ends once the page is idle (no
// call of the card service waiting, nothing traced for a second) after
// the clicks; --stay keeps the browser until it is closed or interrupted.
// Exit status: 0 when the page ran without an uncaught error, 1 after one
// (or a click that could not be made), 2 when it could not be run.
import { readFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { METHODS } from '../../pagelib/webatm.js';
import { openBrowser } from './lib/setup.mjs';
import { watchedPage } from './lib/session.mjs';

const { values: options, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    family: { type: 'string', default: 'chromium' }, folder: { type: 'string' }, visible: { type: 'boolean' },
    stay: { type: 'boolean' }, values: { type: 'string' }, click: { type: 'string', multiple: true },
  },
});
const url = positionals[0];
if (!url || !options.folder || !['chromium', 'firefox'].includes(options.family)) {
  console.error('usage: node run_page.mjs --family chromium|firefox --folder DIR [--visible] [--stay] [--values FILE] [--click ID,ID] URL');
  process.exit(2);
}

// ID=VALUE lines: the initial values of the page's elements.
function initialValues(file) {
  if (!file) return {};
  return Object.fromEntries(readFileSync(file, 'utf8').split('\n').filter((line) => line.includes('='))
    .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
}

// Runs in the page before its scripts: sets the initial values as the
// elements appear, and counts the calls of the card service still
// running (each card service the library makes is an EventTarget: its
// methods are watched from its construction on).
function pageHelper(values, methods) {
  window.webatmWaiting = 0;
  window.webatmActivity = 0;
  const Original = window.EventTarget;
  window.EventTarget = class extends Original {
    constructor(...args) {
      super(...args);
      for (const method of methods) {
        const call = this[method];
        if (typeof call !== 'function') continue;
        Object.defineProperty(this, method, {
          configurable: true,
          value: (...given) => {
            window.webatmWaiting += 1;
            window.webatmActivity += 1;
            const done = () => { window.webatmWaiting -= 1; window.webatmActivity += 1; };
            const running = call.apply(this, given);
            Promise.resolve(running).then(done, done);
            return running;
          },
        });
      }
    }
  };
  const given = new Set();
  new MutationObserver(() => {
    for (const [id, value] of Object.entries(values)) {
      const element = document.getElementById(id);
      if (element && !given.has(id)) { element.value = value; given.add(id); }
    }
  }).observe(document, { childList: true, subtree: true });
}

// Resolves once nothing waits for the card service and nothing was traced
// or posted for a second.
async function idle(page) {
  let last = -1;
  let quietSince = Date.now();
  for (;;) {
    const state = await page.evaluate(() => [window.webatmWaiting, window.webatmActivity]);
    const activity = state[1] + page.webatmTraceReceived;
    if (state[0] > 0 || activity !== last) {
      last = activity;
      quietSince = Date.now();
    } else if (Date.now() - quietSince >= 1000) {
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

let env;
let status = 0;
try {
  env = await openBrowser({ family: options.family, atmPages: options.folder, launch: { headed: options.visible },
                            hostEnv: { WEBATM_PERSON: process.env.WEBATM_PERSON ?? '' } });
  env.lines.push = (...lines) => {
    for (const line of lines) {
      if (line.startsWith('uncaught ')) status = 1;
      process.stdout.write(`${line}\n`);
    }
    return 0;
  };
  const page = await watchedPage(env.browser, env.lines);
  await page.evaluateOnNewDocument(pageHelper, initialValues(options.values), METHODS);
  // The site's address in this browser (Firefox reaches it on its own port).
  const address = new URL(url);
  const served = env.url(address.hostname, `${address.pathname}${address.search}${address.hash}`);
  env.lines.push(`page ${url}`);
  await page.goto(served);
  await idle(page);
  for (const id of (options.click ?? []).flatMap((list) => list.split(',')).filter((id) => id)) {
    try {
      await page.click(`[id="${id.replace(/["\\]/g, '\\$&')}"]`);
    } catch {
      console.error(`run-page: the person found no element with id "${id}" to click`);
      status = 1;
      break;
    }
    await idle(page);
  }
  if (options.stay) {
    console.error('run-page: the browser stays open; close its tab or window, or press Ctrl-C, to end');
    await new Promise((resolve) => {
      page.once('close', resolve);
      env.browser.once('disconnected', resolve);
      process.once('SIGINT', resolve);
      process.once('SIGTERM', resolve);
    });
  }
} catch (error) {
  console.error(`run-page: the page could not be run in ${options.family}: ${error.message}`);
  status = 2;
} finally {
  await env?.close().catch(() => {});
}
process.exit(status);
