// One web ATM session of a page in a real browser tab: opens the page with
// the transcript watcher in place and waits until the page shows its
// summary. The transcript's lines go into `lines` in order (the bank
// server's lines come in through the site as they happen).
import { pageWatcher, traceLines } from './transcript.mjs';

export async function watchedPage(browser, lines) {
  const page = await browser.newPage();
  page.webatmTraceReceived = 0;
  await page.exposeFunction('webatmTranscriptSink', (event) => {
    page.webatmTraceReceived += 1;
    lines.push(...traceLines(event));
  });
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
  // Every event the page handed over is in before the session counts as seen.
  const sent = await page.evaluate(() => window.webatmTraceSent);
  const start = Date.now();
  while (page.webatmTraceReceived < sent && Date.now() - start < 10000)
    await new Promise((resolve) => setTimeout(resolve, 20));
  return { page, summary: text };
}
