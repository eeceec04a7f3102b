// A test page in the browser stand-in, over the plug-in built here, against
// the test pcscd's card: the page as the site serves it (its folder beside
// pagelib/), at the allowed host's address, with the headless person.
import { execFile } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PERSON, config } from './setup.mjs';

const PAGES = join(dirname(fileURLToPath(import.meta.url)), '..', 'pages');

// Gives { status, out: the lines the page wrote into #out, stdout, stderr }.
// options: person (the stand-in's --person), query (after the page's
// address), server (a command of pages/ that answers the page's requests).
export function runInStandIn(page, { person, query = '', server } = {}) {
  const site = mkdtempSync(join(tmpdir(), 'webatm-stand-in-'));
  mkdirSync(join(site, 'test'));
  mkdirSync(join(site, 'pagelib'));
  copyFileSync(join(PAGES, page), join(site, 'test', basename(page)));
  copyFileSync(join(config.root, 'pagelib', 'webatm.js'), join(site, 'pagelib', 'webatm.js'));
  const args = ['--plugin', join(config.build, 'plugin', 'libnpwebatm.so'),
                '--url', `https://${config.allowedHost}/test/${basename(page)}${query}`];
  if (person) args.push('--person', person);
  if (server) args.push('--server', join(PAGES, server));
  args.push(join(site, 'test', basename(page)));
  return new Promise((resolve) => {
    execFile(join(config.build, 'browser', 'webatm-browser'), args,
      { env: { ...process.env, WEBATM_TOOLKIT: 'headless', WEBATM_PERSON: PERSON,
               WEBATM_TEST_HARNESS: join(config.root, 'tests', 'e2e', 'harness', 'pcscd-harness.sh'),
               WEBATM_TEST_WAIT_TOOL: join(config.build, 'tests', 'cardsim', 'webatm-pcsc-wait') },
        maxBuffer: 64 << 20, timeout: 120000 },
      (error, stdout, stderr) => {
        rmSync(site, { recursive: true, force: true });
        // The plug-in's own first line has no line break of its own.
        const out = stdout.split('\n').filter((l) => l.includes('[#out] '))
          .map((l) => l.slice(l.indexOf('[#out] ') + '[#out] '.length));
        resolve({ status: error ? error.code ?? 'killed' : 0, out, stdout, stderr });
      });
  });
}

// The lines of #out without their running numbers.
export function unnumbered(lines) {
  return lines.map((l) => l.replace(/^\d{4} /, ''));
}
