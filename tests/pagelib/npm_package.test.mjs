// The npm package the build packs: installed offline into a fresh npm
// project, it holds the library at the build's version, node resolves it
// by name, and TypeScript checks a page against its declarations (a
// misuse included, which must be caught).
//   WEBATM_PAGELIB_ARCHIVE=build/pagelib/webatm-pagelib-1.0.0.tgz WEBATM_VERSION=1.0.0 node --test npm_package.test.mjs
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const archive = process.env.WEBATM_PAGELIB_ARCHIVE;
const version = process.env.WEBATM_VERSION;
const tsc = join(dirname(fileURLToPath(import.meta.url)), '..', 'browsers', 'node_modules', 'typescript', 'bin', 'tsc');
const project = mkdtempSync(join(tmpdir(), 'webatm-npm-'));
after(() => rmSync(project, { recursive: true, force: true }));

const PAGE = `import { open, VERSION, WebATMError, type ErrorKind } from 'webatm-pagelib';

export async function session(pin: string): Promise<string> {
  const atm = await open();
  const [reader] = await atm.readers();
  await atm.useCard({ reader });
  try {
    await atm.verifyPin({ pin });
    const { tac, mac, tacLength } = await atm.inquiry({ pin, account: 1, fdChkCode: '12345678' });
    const n: number | undefined = tacLength;
    return \`\${VERSION} \${tac} \${mac} \${n}\`;
  } catch (error) {
    if (error instanceof WebATMError) {
      const kind: ErrorKind | string = error.kind;
      return \`\${kind} \${error.meaning?.['zh-TW']} \${error.triesLeft ?? ''}\`;
    }
    throw error;
  } finally {
    await atm.releaseCard();
  }
}

export async function misuse(): Promise<void> {
  const atm = await open();
  // @ts-expect-error: the account is a number, 1 to 8
  await atm.inquiry({ account: '1', fdChkCode: '12345678' });
  // @ts-expect-error: a transfer needs its payee
  await atm.transfer({ account: 1, fdChkCode: '12345678', amount: 1000, fdId: '00000001' });
}
`;

test('the packed library installs offline into a fresh project, at the build\'s version', () => {
  writeFileSync(join(project, 'package.json'), JSON.stringify({ name: 'bank-page', version: '1.0.0', private: true, type: 'module' }));
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error', archive], { cwd: project });
  const installed = join(project, 'node_modules', 'webatm-pagelib');
  const manifest = JSON.parse(readFileSync(join(installed, 'package.json'), 'utf8'));
  assert.equal(manifest.version, version);
  for (const file of ['webatm.js', 'webatm.d.ts', 'README.md']) assert.ok(existsSync(join(installed, file)), file);
  // Node resolves it by name through its exports, and it gives its version.
  const shown = execFileSync(process.execPath, ['--input-type=module', '-e',
    "import { VERSION, OPERATIONS, open } from 'webatm-pagelib'; console.log(VERSION, typeof open, Object.keys(OPERATIONS).length > 0)"],
    { cwd: project, encoding: 'utf8' });
  assert.equal(shown.trim(), `${version} function true`);
});

test('a page in TypeScript checks against the installed declarations, and its misuses are caught', (t) => {
  if (!existsSync(tsc)) {
    t.skip(`no TypeScript (npm ci --prefix tests/browsers)`);
    return;
  }
  writeFileSync(join(project, 'page.ts'), PAGE);
  writeFileSync(join(project, 'tsconfig.json'), JSON.stringify({
    compilerOptions: { strict: true, noEmit: true, target: 'ES2022', module: 'ES2022', moduleResolution: 'bundler',
                       lib: ['ES2022', 'DOM'], skipLibCheck: false },
    files: ['page.ts'],
  }));
  const run = spawnSync(process.execPath, [tsc, '-p', project], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stdout + run.stderr);
  // Without the expectations the misuses are errors.
  writeFileSync(join(project, 'page.ts'), PAGE.replaceAll('// @ts-expect-error', '//'));
  const misused = spawnSync(process.execPath, [tsc, '-p', project], { encoding: 'utf8' });
  assert.notEqual(misused.status, 0);
  assert.match(misused.stdout, /page\.ts\(26,.*error TS2322/);
  assert.match(misused.stdout, /page\.ts\(28,.*error TS2345/);
});
