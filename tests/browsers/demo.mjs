// The demo's session in a real browser (scripts/demo.sh --browser chromium):
// opens the page address given in headless Chromium, with the build's
// extension and native host, and prints the session's transcript as it
// goes, in the browser stand-in's form, so the demo checks it the same way.
//   WEBATM_BROWSER_TEST_CONFIG=build/tests/browsers/config.json node demo.mjs URL
// The native host gets the browser's environment (WEBATM_TOOLKIT,
// WEBATM_PERSON, WEBATM_CARDSIM_CONTROL). Exit status 0 once the page shows
// its summary, 2 when the session could not be run.
import { openBrowser } from './lib/setup.mjs';
import { runSession } from './lib/session.mjs';

const url = process.argv[2];
if (!url) {
  console.error('usage: node demo.mjs URL');
  process.exit(2);
}
let env;
try {
  env = await openBrowser({ family: 'chromium', hostEnv: { WEBATM_PERSON: process.env.WEBATM_PERSON ?? '' } });
  // Every line is shown as it comes.
  env.lines.push = (...lines) => { for (const line of lines) process.stdout.write(`${line}\n`); return 0; };
  await runSession(env.browser, url, env.lines, { timeoutMs: 120000 });
} catch (error) {
  console.error(`demo: the session could not be run in Chromium: ${error.message}`);
  process.exitCode = 2;
} finally {
  await env?.close();
}
