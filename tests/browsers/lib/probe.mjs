// A tab on the test's probe page, with the page library at hand.
export async function openProbe(browser, url) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction('window.probeReady === true');
  return page;
}

// The card service of a frame (or page): connect() there, keeping the
// object as window.atm; gives back the outcome.
export function connectIn(frame) {
  return frame.evaluate(async () => {
    try {
      window.atm = await window.webatm.connect({ extensionTimeout: 1000 });
      return { ok: true, path: window.atm.path, route: window.atm.route, allowed: window.atm.allowed };
    } catch (error) {
      return { ok: false, code: error.code, message: error.message };
    }
  });
}

// connectIn, bounded: an outcome with the time it took, or { pending: true }
// when connect() had not settled after `ms`.
export async function connectWithin(frame, ms) {
  let timer;
  const pending = new Promise((resolve) => { timer = setTimeout(() => resolve({ pending: true }), ms); });
  const started = performance.now();
  const outcome = await Promise.race([connectIn(frame), pending]);
  clearTimeout(timer);
  return { ...outcome, ms: performance.now() - started };
}
