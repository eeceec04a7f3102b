// The native hosts a browser started: processes running the host program
// among the browser's descendants.
import { readFileSync, readdirSync, readlinkSync, realpathSync } from 'node:fs';

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return 0;
  }
}

// The program itself, or a script of that path run by its interpreter.
function running(pid, program) {
  try {
    if (readlinkSync(`/proc/${pid}/exe`) === program) return true;
    const args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
    return args[1] === program;
  } catch {
    return false;
  }
}

export function hostPids(browserPid, hostPath) {
  const program = realpathSync(hostPath);
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    const pid = Number(entry);
    if (!pid || !running(pid, program)) continue;
    for (let up = parentOf(pid); up > 1; up = parentOf(up)) {
      if (up === browserPid) { pids.push(pid); break; }
    }
  }
  return pids.sort((a, b) => a - b);
}

export function isRunning(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

// Waits until the condition holds, up to timeoutMs; gives back how long it took, or null.
export async function waitUntil(condition, timeoutMs) {
  const start = performance.now();
  while (performance.now() - start < timeoutMs) {
    if (await condition()) return performance.now() - start;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return null;
}

// Watches for `ms` that nothing happens: look() gives what did happen (null
// or an empty array while nothing has). Fails at once, saying what and
// giving what it saw.
export async function nothingHappens(what, look, ms = 500) {
  const start = performance.now();
  do {
    const seen = await look();
    if (seen !== null && !(Array.isArray(seen) && seen.length === 0))
      throw new Error(`${what}: ${JSON.stringify(seen)} after ${Math.round(performance.now() - start)} ms`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  } while (performance.now() - start < ms);
}
