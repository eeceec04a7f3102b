// Our extension with another list of allowed hosts in its background than
// its content script's pattern, so that the background refuses the bank's
// page: a copy of the build's, in a folder of its own (remove it after).
import { cpSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function extensionRefusing(config, otherHost) {
  const dir = mkdtempSync(join(tmpdir(), 'webatm-refusing-'));
  for (const family of ['chromium', 'firefox']) {
    cpSync(join(config.extensionDir, family), join(dir, family), { recursive: true });
    const file = join(dir, family, 'config.js');
    const source = readFileSync(file, 'utf8');
    const changed = source.replace(`'${config.allowedHost}'`, `'${otherHost}'`);
    if (changed === source) throw new Error(`${file} does not name the allowed host ${config.allowedHost}`);
    writeFileSync(file, changed);
  }
  return dir;
}
