// Checks webatm.d.ts with TypeScript against a page's use of the library;
// skips (77) without the npm packages (npm ci in tests/browsers).
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const tsc = join(here, '..', 'node_modules', 'typescript', 'bin', 'tsc');
if (!existsSync(tsc)) {
  console.log(`skipped: no TypeScript (run: npm ci --prefix ${dirname(here)})`);
  process.exit(77);
}
const run = spawnSync(process.execPath, [tsc, '-p', join(here, 'tsconfig.json')], { stdio: 'inherit' });
if (run.status === 0) console.log('webatm.d.ts: the page compiles, and every expected type error is caught');
process.exit(run.status ?? 1);
