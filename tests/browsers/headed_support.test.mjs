// The extension's page as a customer opens it: headed Chromium under
// openbox on a private X server, the extension's icon pinned to the
// toolbar; a real click on the icon (xdotool) opens the popup with the
// self-check, which is all well here; a real click on the copy button puts
// the command's very report on the clipboard.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { hostManifest } from './lib/browsers.mjs';
import { waitUntil } from './lib/processes.mjs';
import { commandReport, pastedText } from './lib/support_page.mjs';
import { config, freshCard, openBrowser } from './lib/setup.mjs';

const state = mkdtempSync(join(tmpdir(), 'webatm-headed-support-'));
const manifests = join(state, 'manifests');
const profile = join(state, 'profile');
const shots = join(config.build, 'tests', 'browsers', 'screenshots');
const checkEnvironment = { WEBATM_CHECK_MANIFEST_DIRS: `chromium=${manifests}`, XDG_STATE_HOME: join(state, 'state') };
// The drawing's blue (icons/icon.svg), as the toolbar shows it.
const ICON_BLUE = [0x1f, 0x5f, 0xa8];
let env, openbox;

const run = (program, args) => execFileSync(program, args, { encoding: 'utf8' });


// The middle of the icon's blue in the screen's top band (the toolbar), or null.
function iconOnScreen() {
  const width = Number(run('xdpyinfo', []).match(/dimensions:\s+(\d+)x/)[1]);
  const band = 120;
  const rgb = execFileSync('sh', ['-c',
    `import -window root png:- | convert png:- -crop ${width}x${band}+0+0 +repage -depth 8 rgb:-`]);
  let sumX = 0, sumY = 0, count = 0;
  for (let i = 0; i + 2 < rgb.length; i += 3) {
    if (ICON_BLUE.every((value, k) => Math.abs(rgb[i + k] - value) < 8)) {
      sumX += (i / 3) % width; sumY += Math.floor(i / 3 / width); count++;
    }
  }
  return count < 20 ? null : { x: Math.round(sumX / count), y: Math.round(sumY / count) };
}

function click({ x, y }) {
  run('xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y)), 'click', '1']);
}

before(async () => {
  openbox = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  await waitUntil(() => {
    try { return run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).includes('window id'); } catch { return false; }
  }, 5000);
  freshCard();
  mkdirSync(manifests, { recursive: true });
  writeFileSync(join(manifests, `${config.nativeHostName}.json`), JSON.stringify(hostManifest(config, 'chromium', config.host)));
  // The icon pinned, as a customer pins it once.
  mkdirSync(join(profile, 'Default'), { recursive: true });
  writeFileSync(join(profile, 'Default', 'Preferences'),
                JSON.stringify({ extensions: { pinned_extensions: [config.chromiumExtensionId] } }));
  mkdirSync(shots, { recursive: true });
  env = await openBrowser({ family: 'chromium', hostEnv: checkEnvironment, launch: { headed: true, profile } });
});
after(async () => {
  await env?.close();
  openbox?.kill();
  rmSync(state, { recursive: true, force: true });
});

test('a click on the icon opens the self-check; a click on the copy button copies its report', async () => {
  const tab = await env.browser.newPage();
  await tab.goto('about:blank');
  // Where it stays: the toolbar slides its icons in as the browser starts.
  let icon = null;
  await waitUntil(async () => {
    const first = iconOnScreen();
    await new Promise((resolve) => setTimeout(resolve, 300));
    icon = iconOnScreen();
    return first !== null && icon !== null && first.x === icon.x && first.y === icon.y;
  }, 10000);
  assert.ok(icon, 'the extension\'s icon is not in the toolbar');
  run('import', ['-window', 'root', join(shots, 'headed-chromium-toolbar.png')]);
  click(icon);
  const target = await env.browser.waitForTarget((t) => t.url() === `chrome-extension://${config.chromiumExtensionId}/support.html`,
                                                 { timeout: 10000 });
  const popup = await target.asPage();
  await popup.waitForSelector('#summary.well, #summary.problems', { timeout: 20000 });
  const report = commandReport(checkEnvironment);
  assert.match(report, /All is well\./, report);
  assert.match(await popup.$eval('#summary', (summary) => summary.textContent), /一切正常/);
  assert.deepEqual(await popup.$$eval('#lines li', (items) => items.map((item) => item.dataset.key)),
                   [...report.matchAll(/^\[[a-zA-Z ]+\] ([a-z-]+):/gm)].map((match) => match[1]));
  run('import', ['-window', 'root', join(shots, 'headed-chromium-support-popup.png')]);

  await popup.$eval('#copy', (button) => button.scrollIntoView());
  const copy = await popup.$eval('#copy', (button) => {
    const box = button.getBoundingClientRect();
    return { x: window.screenX + box.x + box.width / 2, y: window.screenY + box.y + box.height / 2 };
  });
  click(copy);
  await popup.waitForSelector('#copied:not([hidden])', { timeout: 5000 });
  run('import', ['-window', 'root', join(shots, 'headed-chromium-support-copied.png')]);
  const pasted = await pastedText(popup);
  assert.equal(pasted, report);
});
