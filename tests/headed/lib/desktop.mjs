// Our windows on the desktop of the headed tests (the X server of
// $DISPLAY under openbox, tests/browsers/lib/desktop.mjs): found by their
// titles, as the X server and the window manager list them, clicked and
// asked to minimise with xdotool.
import { waitUntil } from '../../browsers/lib/processes.mjs';
import { x } from '../../browsers/lib/desktop.mjs';

export { screenshot, startWindowManager } from '../../browsers/lib/desktop.mjs';

// What the command printed, also where it failed (xdotool search fails
// where it finds none). One that ran out of time throws (see x): what it
// did not print is no answer.
const run = (program, args) => {
  try {
    return x(program, args, { stdio: ['ignore', 'pipe', 'ignore'] });
  } catch (error) {
    if (error.code === 'ETIMEDOUT') throw new Error(`${program} ${args.join(' ')}: no answer within 5 s`);
    return error.stdout ?? '';
  }
};

// Our windows' titles: the countdown, the confirmation window, the alerts.
export const COUNTDOWN = '晶片卡拔插確認';
export const CONFIRMATION = '交易內容確認';
export const ALERT = '訊息';
const OURS = `^(${COUNTDOWN}|${CONFIRMATION}|${ALERT})$`;

// The visible windows of that title (a regular expression), as X window ids.
export function visibleWindows(title = OURS) {
  return run('xdotool', ['search', '--onlyvisible', '--name', title]).split('\n').filter(Boolean).map(Number);
}

// The first visible window of that title within the time, or null.
export async function waitForWindow(title, timeoutMs) {
  let found = null;
  await waitUntil(() => {
    try { [found = null] = visibleWindows(`^${title}$`); } catch { found = null; }  // asked again
    return found !== null;
  }, timeoutMs);
  return found;
}

// The clients the window manager manages (_NET_CLIENT_LIST).
export function managedWindows() {
  const line = run('xprop', ['-root', '_NET_CLIENT_LIST']);
  return (line.split('#')[1] ?? '').split(',').map((id) => Number(id.trim())).filter(Boolean);
}

// Whether the X server still has the window anywhere in its tree.
export function inWindowTree(id) {
  return run('xwininfo', ['-root', '-tree']).split('\n').some((line) => {
    const match = /^\s*(0x[0-9a-f]+)/.exec(line);
    return match && Number(match[1]) === id;
  });
}

// The window's content on the screen (inside the window manager's frame),
// its map state and the window manager's state for it.
export function windowInfo(id) {
  const info = run('xwininfo', ['-id', String(id)]);
  const field = (name) => Number((new RegExp(`${name}:\\s*(-?\\d+)`).exec(info) ?? [])[1]);
  const state = run('xprop', ['-id', String(id), 'WM_STATE', '_NET_WM_STATE']);
  return {
    x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'),
    width: field('Width'), height: field('Height'),
    viewable: /Map State:\s*IsViewable/.test(info),
    iconic: /window state: Iconic/.test(state) || state.includes('_NET_WM_STATE_HIDDEN'),
  };
}

export function click(x, y) {
  run('xdotool', ['mousemove', String(x), String(y), 'sleep', '0.2', 'click', '1']);
}

export function minimize(id) {
  run('xdotool', ['windowminimize', String(id)]);
}
