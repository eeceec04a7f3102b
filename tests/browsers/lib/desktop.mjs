// The X server of $DISPLAY as a person's desktop: a window manager
// (openbox) on it, a window found by its title, a real click with xdotool
// and a screenshot.
import { execFileSync, spawn } from 'node:child_process';
import { waitUntil } from './processes.mjs';

const run = (program, args) => execFileSync(program, args, { encoding: 'utf8' });

// Starts openbox and waits until it manages the screen; gives its process (kill() ends it).
export async function startWindowManager() {
  const openbox = spawn('openbox', ['--sm-disable'], { stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  openbox.stderr.on('data', (chunk) => { said += chunk; });
  const managed = await waitUntil(() => {
    try { return run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).includes('window id'); } catch { return false; }
  }, 5000);
  if (managed === null) {
    openbox.kill();
    throw new Error(`openbox did not start on ${process.env.DISPLAY} (exit ${openbox.exitCode}): ${said}`);
  }
  return openbox;
}

// The id of the first visible window whose title matches, once it shows, or null.
export async function windowTitled(title, timeoutMs) {
  let found = null;
  await waitUntil(() => {
    let ids = [];
    try { ids = run('xdotool', ['search', '--onlyvisible', '--name', title.source]).split('\n').filter(Boolean); } catch { return false; }
    found = ids[0] ?? null;
    return found !== null;
  }, timeoutMs);
  return found;
}

// Clicks the middle of the window, as a person would with the mouse.
export function clickMiddleOf(id) {
  const geometry = Object.fromEntries(run('xdotool', ['getwindowgeometry', '--shell', id]).trim().split('\n')
    .map((line) => line.split('=')).map(([key, value]) => [key, Number(value)]));
  run('xdotool', ['mousemove', String(geometry.X + Math.round(geometry.WIDTH / 2)),
                  String(geometry.Y + Math.round(geometry.HEIGHT / 2)), 'sleep', '0.2', 'click', '1']);
}

export function screenshot(path) {
  run('import', ['-window', 'root', path]);
}
