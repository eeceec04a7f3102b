// The person at the real windows of a host with no scripted person (a
// Release build, as the package holds it), on the X server of $DISPLAY
// under a window manager: during the transfer's countdown it pulls the
// emulated card out and puts it back, then finds the confirm button by its
// caption (the only dark text in the buttons' area: the buttons lie at
// random) and clicks it with xdotool. Screenshots go to `shots`.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { waitUntil } from './processes.mjs';

const run = (program, args, options = {}) => execFileSync(program, args, { encoding: 'utf8', ...options });

// The id of a visible window of the process with the title, once it shows.
async function windowOf(pid, title, timeoutMs) {
  let found = null;
  await waitUntil(() => {
    let ids = [];
    try { ids = run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).split('\n').filter(Boolean); } catch { return false; }
    found = ids.find((id) => { try { return title.test(run('xdotool', ['getwindowname', id]).trim()); } catch { return false; } });
    return Boolean(found);
  }, timeoutMs);
  return found;
}

// The confirm button's middle in the window: the dark pixels' middle in
// the area where the buttons are drawn (content 350 x 350; the buttons'
// frames, 50 x 30, lie at x 20..269 and 141..240 from the top).
function confirmButton(id) {
  const area = { x: 20, y: 141, width: 250, height: 100 };
  const gray = execFileSync('sh', ['-c',
    `import -window ${id} png:- | convert png:- -crop ${area.width}x${area.height}+${area.x}+${area.y} +repage -colorspace gray -depth 8 gray:-`]);
  let sumX = 0, sumY = 0, count = 0;
  for (let i = 0; i < gray.length; i++) {
    if (gray[i] >= 80) continue;
    sumX += i % area.width; sumY += Math.floor(i / area.width); count++;
  }
  if (count === 0) return null;
  return { x: area.x + Math.round(sumX / count), y: area.y + Math.round(sumY / count) };
}

// Does the presence checks of one transfer run by the host process `hostPid()` gives.
export async function doPresenceChecks({ hostPid, shots, card, name }) {
  const steps = [];
  run('xdotool', ['mousemove', '0', '0']);  // off our windows: a moving mouse blinks the caption
  let pid = null;
  await waitUntil(() => { pid = hostPid(); return Boolean(pid); }, 60000);
  if (!pid) throw new Error('no native host started');
  const countdown = await windowOf(pid, /^晶片卡拔插確認$/, 60000);
  if (!countdown) throw new Error('the countdown window did not show');
  run('import', ['-window', 'root', join(shots, `offered-${name}-countdown.png`)]);
  card.pull();
  await new Promise((resolve) => setTimeout(resolve, 1500));  // out for one of the window's one-second looks
  card.insert();
  steps.push('card pulled and inserted again during the countdown');
  const confirm = await windowOf(pid, /^交易內容確認$/, 30000);
  if (!confirm) throw new Error('the confirmation window did not show');
  await new Promise((resolve) => setTimeout(resolve, 500));  // drawn
  run('import', ['-window', 'root', join(shots, `offered-${name}-confirm.png`)]);
  const button = confirmButton(confirm);
  if (!button) throw new Error('no confirm caption in the confirmation window');
  run('xdotool', ['mousemove', '--window', confirm, String(button.x), String(button.y), 'sleep', '0.3', 'click', '1']);
  steps.push(`clicked the confirm button at (${button.x}, ${button.y})`);
  return steps;
}
