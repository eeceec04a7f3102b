// The round trip of a card method, page to card and back, in headless
// Chromium (the page's own port to the extension's worker, and the content
// script's path) and headless Firefox (the content script's path), through
// the page library, the extension and the native host; against the same
// calls straight on the plug-in's object in the browser stand-in (NPAPI)
// and to the host over its pipes without a browser (the host's share); and
// the limit of each path: an echo extension of the same shape (echo/) with
// a host that only echoes, in the same browsers. All against the emulated
// card in the real pcscd that the caller started (scripts/bench-browsers.sh).
// Rounds alternate between all of them, so a busy moment of the machine
// falls on all; each figure is the fastest round's mean per call.
//   WEBATM_BROWSER_TEST_CONFIG=... node bench.mjs [--rounds N] [--families chromium,firefox]
import { execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { config, openBrowser, reader } from './lib/setup.mjs';
import { hostManifest } from './lib/browsers.mjs';
import { startPipeHost } from './lib/pipe_host.mjs';
import { connectIn, openProbe } from './lib/probe.mjs';

function argument(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
}
const ROUNDS = Number(argument('--rounds', 5)) || 5;
const FAMILIES = argument('--families', 'chromium,firefox').split(',');
// CheckCardInsert reads and writes no property: one reader-state query.
// FiscListAccounts reads the card's account records (several exchanges)
// and changes the account properties.
const METHODS = [['CheckCardInsert', 1000], ['FiscListAccounts', 200]];
const ECHO_CALLS = 1000;
const ECHO_HOST = 'webatm_bench.echo';
const ECHO_FIREFOX_ID = 'echo-bench@webatm.test';

function standInRound(method, calls) {
  const page = join(config.root, 'tests', 'browsers', 'pages', 'bench_plugin.html');
  const url = `https://${config.allowedHost}/bench?reader=${encodeURIComponent(reader)}&methods=${method}&calls=${calls}`;
  const out = execFileSync(join(config.build, 'browser', 'webatm-browser'),
    ['--plugin', join(config.build, 'plugin', 'libnpwebatm.so'), '--url', url, page],
    { encoding: 'utf8', env: { ...process.env, WEBATM_TOOLKIT: 'headless' } });
  const line = /bench (\w+) (\d+) (\d+)$/m.exec(out);
  if (!line) throw new Error(`the stand-in's page said: ${out}`);
  return Number(line[3]) / Number(line[2]);
}

async function pipeRound(method, calls) {
  const host = startPipeHost(config.host, { WEBATM_TOOLKIT: 'headless' });
  try {
    await host.send({ type: 'hello', protocol: 1, origin: `https://${config.allowedHost}` });
    await host.call('ConnectReader');
    await host.call('ListReaders');
    await host.send({ type: 'set', name: 'baReaderName', value: reader });
    if (await host.call('ConnectCard') !== 0) throw new Error('ConnectCard over the pipes failed');
    const start = performance.now();
    for (let i = 0; i < calls; ++i) {
      const result = await host.call(method);
      if (result !== 0) throw new Error(`${method}() = ${result} over the pipes`);
    }
    return (performance.now() - start) / calls;
  } finally {
    await host.end();
  }
}

// A tab of the bank's page with the card service on that route: 'direct'
// as the library picks it in Chromium, 'content-script' where the page is
// given no port of its own (Firefox, or Chromium with the page's
// chrome.runtime hidden before connect()).
async function ourTab(env, route) {
  const page = await openProbe(env.browser, env.url(config.allowedHost, '/test/probe.html'));
  if (route === 'content-script') await page.evaluate(() => { window.chrome = undefined; });
  const outcome = await connectIn(page);
  if (!outcome.ok) throw new Error(outcome.message);
  if (outcome.route !== route) throw new Error(`the card service took the ${outcome.route} route, not ${route}`);
  const setup = await page.evaluate(async (name) => {
    const results = [await atm.ConnectReader(), await atm.ListReaders()];
    atm.baReaderName = name;
    return results;
  }, reader);
  if (setup.join(',') !== '0,0') throw new Error(`set-up on the ${route} route: ${setup}`);
  return page;
}

// The card is connected for the round only: the other rounds connect it
// too, and only one connection at a time may hold it.
async function ourRound(page, method, calls) {
  const ms = await page.evaluate(async (name, n) => {
    if (await atm.ConnectCard() !== 0) throw new Error('ConnectCard failed');
    const start = performance.now();
    for (let i = 0; i < n; ++i) {
      const result = await atm[name]();
      if (result !== 0) throw new Error(`${name}() = ${result}`);
    }
    const took = performance.now() - start;
    await atm.DisConnectCard();
    return took;
  }, method, calls);
  return ms / calls;
}

// The echo extension's round trip of a call request as ours sends it: over
// its content script, or (Chromium) over the page's own port to its worker.
function echoRound(page, route, echoId, calls) {
  return page.evaluate(async (over, id, n) => {
    const request = (i) => ({ kind: 'request', request: { type: 'call', id: i + 1, method: 'CheckCardInsert' } });
    let send;
    if (over === 'direct') {
      if (!window.echoPort) {
        window.echoPort = chrome.runtime.connect(id, { name: 'echo' });
        window.echoPort.onMessage.addListener(() => window.echoAnswered?.());
      }
      send = (i) => window.echoPort.postMessage(request(i));
    } else {
      if (!window.echoListening) {
        window.echoListening = true;
        addEventListener('message', (event) => {
          if (event.source === window && event.data?.tag === 'echo-extension' && event.data.answer) window.echoAnswered?.();
        });
      }
      send = (i) => postMessage({ tag: 'echo-page', ...request(i) }, location.origin);
    }
    const start = performance.now();
    for (let i = 0; i < n; ++i) {
      await new Promise((resolve) => { window.echoAnswered = resolve; send(i); });
    }
    return (performance.now() - start) / n;
  }, route, echoId, calls);
}

// The echo extension for the allowed host, as ours is made: its content
// script on the bank's pages, and in Chromium the pages' own port.
function echoExtension(dir) {
  cpSync(config.echoExtensionDir, dir, { recursive: true, filter: (path) => !path.endsWith('.c') });
  const pages = [`https://${config.allowedHost}/*`];
  writeFileSync(join(dir, 'manifest.json'), JSON.stringify({
    manifest_version: 3, name: 'Echo (benchmark)', version: '1.0', permissions: ['nativeMessaging'],
    host_permissions: pages,
    content_scripts: [{ matches: pages, js: ['content.js'], run_at: 'document_start' }],
    externally_connectable: { matches: pages },
    background: { service_worker: 'background.js', scripts: ['background.js'] },
    browser_specific_settings: { gecko: { id: ECHO_FIREFOX_ID } },
  }, null, 2));
  return dir;
}

// A browser of the family with our extension and the echo extension, the
// echo host registered beside ours.
async function openFamily(family) {
  const home = mkdtempSync(join(tmpdir(), 'webatm-bench-'));
  const echoDir = echoExtension(join(home, 'echo'));
  const echoManifest = (origin) => ({ name: ECHO_HOST, description: 'echo (benchmark)', path: config.echoHost, type: 'stdio', ...origin });
  if (family === 'firefox') {
    // Firefox finds both hosts' manifests under the browser's HOME.
    const dir = join(home, '.mozilla', 'native-messaging-hosts');
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, `${config.nativeHostName}.json`), JSON.stringify(hostManifest(config, 'firefox', config.host)));
    writeFileSync(join(dir, `${ECHO_HOST}.json`), JSON.stringify(echoManifest({ allowed_extensions: [ECHO_FIREFOX_ID] })));
    const env = await openBrowser({ family, hostPath: null, hostEnv: { HOME: home } });
    await env.browser.installExtension(echoDir);
    return { family, env, home, echoId: ECHO_FIREFOX_ID, routes: ['content-script'] };
  }
  const profile = join(home, 'profile');
  const env = await openBrowser({ family, extraExtensions: [echoDir], launch: { profile } });
  const target = await env.browser.waitForTarget(
    (t) => t.type() === 'service_worker' && !t.url().includes(config.chromiumExtensionId) && t.url().endsWith('/background.js'));
  const echoId = new URL(target.url()).host;
  writeFileSync(join(profile, 'NativeMessagingHosts', `${ECHO_HOST}.json`),
                JSON.stringify(echoManifest({ allowed_origins: [`chrome-extension://${echoId}/`] })));
  return { family, env, home, echoId, routes: ['direct', 'content-script'] };
}

const ms = (value) => `${value.toFixed(3)} ms`;
const browsers = [];
try {
  for (const family of FAMILIES) {
    const opened = await openFamily(family);
    browsers.push(opened);
    opened.tabs = {};
    for (const route of opened.routes) opened.tabs[route] = await ourTab(opened.env, route);
  }
  console.log(`machine: ${execFileSync('nproc', { encoding: 'utf8' }).trim()} CPUs, load ${execFileSync('cat', ['/proc/loadavg'], { encoding: 'utf8' }).split(' ').slice(0, 3).join(' ')}`);

  // Echo rounds interleaved with ours: the best of each route's rounds.
  const echo = new Map();
  const echoOnce = async () => {
    for (const { family, echoId, routes, tabs } of browsers) {
      for (const route of routes) {
        const key = `${family}/${route}`;
        const took = await echoRound(tabs[route], route, echoId, ECHO_CALLS);
        echo.set(key, Math.min(echo.get(key) ?? Infinity, took));
      }
    }
  };
  const rows = [];
  for (const [method, calls] of METHODS) {
    // One warm-up round of each, not counted.
    standInRound(method, calls);
    await pipeRound(method, calls);
    await echoOnce();
    echo.clear();
    for (const { tabs, routes } of browsers) for (const route of routes) await ourRound(tabs[route], method, calls);
    let standIn = Infinity, pipes = Infinity;
    const ours = new Map();
    for (let round = 0; round < ROUNDS; ++round) {
      standIn = Math.min(standIn, standInRound(method, calls));
      pipes = Math.min(pipes, await pipeRound(method, calls));
      for (const { family, tabs, routes } of browsers) {
        for (const route of routes) {
          const key = `${family}/${route}`;
          ours.set(key, Math.min(ours.get(key) ?? Infinity, await ourRound(tabs[route], method, calls)));
        }
      }
      await echoOnce();
    }
    for (const { family, routes } of browsers) {
      for (const route of routes) {
        const key = `${family}/${route}`;
        rows.push({ family, route, method, calls, standIn, pipes, ours: ours.get(key),
                    echo: echo.get(key), contentScriptEcho: echo.get(`${family}/content-script`) });
      }
    }
  }
  console.log('');
  console.log('| browser | route | method | calls per round | stand-in (NPAPI) | host over pipes | ours | echo, same route | added (ours − stand-in) | added / echo, same route | added / content-script echo |');
  console.log('|---|---|---|---|---|---|---|---|---|---|---|');
  for (const row of rows) {
    const added = row.ours - row.standIn;
    console.log(`| ${row.family} | ${row.route} | ${row.method} | ${row.calls} | ${ms(row.standIn)} | ${ms(row.pipes)} | ${ms(row.ours)} | ${ms(row.echo)} | ${ms(added)} | ${(added / row.echo).toFixed(2)} | ${(added / row.contentScriptEcho).toFixed(2)} |`);
  }
  console.log('');
  // The goals: Chromium's direct route at most 0.75 times its content-script
  // echo, Firefox at most 1.05 times its echo.
  for (const row of rows) {
    const goal = row.family === 'chromium' && row.route === 'direct' ? 0.75
               : row.family === 'firefox' ? 1.05 : null;
    if (goal === null) continue;
    const ratio = (row.ours - row.standIn) / row.contentScriptEcho;
    console.log(`${row.family} ${row.route} ${row.method}: added ${ratio.toFixed(2)} × the content-script echo, goal at most ${goal}: ${ratio <= goal ? 'met' : 'not met'}`);
  }
} finally {
  for (const { env, home } of browsers) {
    await env.close();
    rmSync(home, { recursive: true, force: true });
  }
}
