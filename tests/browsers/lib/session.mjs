// One web ATM session of a page in a real browser tab: opens the page with
// the transcript watcher in place and waits until the page shows its
// summary. The transcript's lines go into `lines` in order (the bank
// server's lines come in through the site as they happen).
import { pageWatcher, traceLines } from './transcript.mjs';

export async function watchedPage(browser, lines) {
  const page = await browser.newPage();
  await page.exposeFunction('webatmTranscriptSink', (event) => { lines.push(...traceLines(event)); });
  await page.evaluateOnNewDocument(pageWatcher);
  page.on('pageerror', (error) => lines.push(...traceLines({ type: 'error', message: String(error.message ?? error) })));
  return page;
}

// The summary line's text, once the page shows one.
export async function runSession(browser, url, lines, { timeoutMs = 60000 } = {}) {
  const page = await watchedPage(browser, lines);
  lines.push(`page ${url}`);
  await page.goto(url);
  const summary = await page.waitForFunction(
    () => { const s = document.getElementById('summary'); return s && s.textContent; },
    { timeout: timeoutMs, polling: 100 });
  const text = await summary.jsonValue();
  return { page, summary: text };
}
