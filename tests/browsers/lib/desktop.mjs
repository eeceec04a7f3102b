// The X server of $DISPLAY as a person's desktop: a window manager
// (openbox) on it, a window found by its title, a real click with xdotool
// and a screenshot.
import { execFileSync, spawn } from 'node:child_process';
import { waitUntil } from './processes.mjs';

// An X command's output. Each is bounded: an X client started while openbox
// starts may wait for ever for the server's greeting, and a synchronous
// child that never ends stops every timer of the test with it. One that ran
// out of time throws, saying so; the pollers below try again.
export const x = (program, args, options = {}) =>
  execFileSync(program, args, { encoding: 'utf8', timeout: 5000, killSignal: 'SIGKILL', ...options });

const managing = () => {
  try { return x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { stdio: ['ignore', 'pipe', 'ignore'] }).includes('window id'); } catch { return false; }
};

// Starts openbox and waits until it manages the screen; gives its process
// (kill() ends it). Started once more where the first ends or does not come
// to manage it within 15 s (a loaded machine); the error says what it said.
export async function startWindowManager() {
  let said = '';
  for (let attempt = 1; ; ++attempt) {
    const openbox = spawn('openbox', ['--sm-disable'], { stdio: ['ignore', 'ignore', 'pipe'] });
    openbox.stderr.on('data', (chunk) => { said += chunk; });
    await waitUntil(() => openbox.exitCode !== null || managing(), 15000);
    if (openbox.exitCode === null && managing()) return openbox;
    openbox.kill('SIGKILL');
    if (attempt === 2) {
      throw new Error(`openbox did not start on ${process.env.DISPLAY} within 15 s, twice (last exit ${openbox.exitCode}): ${said}`);
    }
  }
}

// The id of the first visible window whose title matches, once it shows, or null.
export async function windowTitled(title, timeoutMs) {
  let found = null;
  await waitUntil(() => {
    let ids = [];
    try { ids = x('xdotool', ['search', '--onlyvisible', '--name', title.source]).split('\n').filter(Boolean); } catch { return false; }
    found = ids[0] ?? null;
    return found !== null;
  }, timeoutMs);
  return found;
}

// Clicks the middle of the window, as a person would with the mouse.
export function clickMiddleOf(id) {
  const geometry = Object.fromEntries(x('xdotool', ['getwindowgeometry', '--shell', id]).trim().split('\n')
    .map((line) => line.split('=')).map(([key, value]) => [key, Number(value)]));
  x('xdotool', ['mousemove', String(geometry.X + Math.round(geometry.WIDTH / 2)),
                String(geometry.Y + Math.round(geometry.HEIGHT / 2)), 'sleep', '0.2', 'click', '1']);
}

export function screenshot(path) {
  x('import', ['-window', 'root', path], { timeout: 15000 });
}
