// scripts/run-page.sh --browser chromium --visible under openbox on a
// private X server: the page runs its session in a real browser window on
// the display, the window stays once the page is done, and the run ends
// when the person closes it (a real key press, ctrl+w, from xdotool).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { screenshot, startWindowManager, windowTitled } from './lib/desktop.mjs';
import { waitUntil } from './lib/processes.mjs';
import { config } from './lib/setup.mjs';

test('--visible: the session in a browser window that stays until the person closes it', async () => {
  const openbox = await startWindowManager();
  // The test runs in a namespace of its own (tests/browsers/CMakeLists.txt):
  // the run's pcscd there, beside the X server.
  const env = { ...process.env, WEBATM_BUILD_DIR: config.build };
  const run = spawn(join(config.root, 'scripts', 'run-page.sh'),
                    ['--no-setup', '--browser', 'chromium', '--visible', join(config.root, 'examples', 'webatm_atm_modern.html')],
                    { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let said = '';
  run.stdout.on('data', (chunk) => { said += chunk; });
  run.stderr.on('data', (chunk) => { said += chunk; });
  const ended = new Promise((resolve) => run.on('exit', (code) => resolve(code)));
  try {
    assert.ok(await waitUntil(() => said.includes('[#summary] 交易完成'), 90000), said);
    const window = await windowTitled(/網路 ATM/, 10000);
    assert.ok(window, `a visible window shows the page:\n${said}`);
    const shots = join(config.build, 'tests', 'browsers', 'screenshots');
    mkdirSync(shots, { recursive: true });
    screenshot(join(shots, 'run-page-visible.png'));
    // Done, and still there.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(run.exitCode, null, 'the browser stays after the page is done');
    execFileSync('xdotool', ['windowactivate', '--sync', window, 'key', '--clearmodifiers', 'ctrl+w']);
    const code = await Promise.race([ended, new Promise((resolve) => setTimeout(() => resolve('still running'), 30000))]);
    assert.equal(code, 0, said);
    assert.match(said, /webatm-cardsim-ctl \S+card0\.sock pull/, 'the card\'s control is printed');
  } finally {
    if (run.exitCode === null) run.kill('SIGINT');
    await ended;
    openbox.kill();
  }
});
