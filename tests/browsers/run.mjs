// Runs one browser test file with node's test runner, or skips it (exit 77)
// when something it needs is not there: the npm packages (npm ci here;
// scripts/test.sh does it), the browser, or the native host.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const file = process.argv[2];
const here = dirname(fileURLToPath(import.meta.url));
const config = JSON.parse(readFileSync(process.env.WEBATM_BROWSER_TEST_CONFIG, 'utf8'));
const family = process.env.WEBATM_BROWSER_FAMILY ?? 'chromium';
const browser = family === 'firefox' ? config.firefox : config.chromium;
const missing = [
  [existsSync(join(here, 'node_modules', 'puppeteer-core')), `the npm packages (run: npm ci --prefix ${here})`],
  [browser && existsSync(browser), `the browser ${family}`],
  [config.host && existsSync(config.host), 'the native host webatm-host'],
].filter(([there]) => !there).map(([, what]) => what);
if (missing.length > 0) {
  console.log(`skipped: missing ${missing.join(', ')}`);
  process.exit(77);
}
const run = spawnSync(process.execPath, ['--test', file], { stdio: 'inherit' });
process.exit(run.status ?? 1);
