// The round trip of a card method, page to card and back: in headless
// Chromium through the page library, the extension and the native host,
// against the same calls straight on the plug-in's object in the browser
// stand-in (NPAPI), and, to tell the browser's share from the host's, the
// same calls to the host over its pipes without a browser. All against the
// emulated card in the real pcscd that the caller started
// (scripts/bench-browsers.sh). Rounds alternate between the three, so a
// busy moment of the machine falls on all; each figure is the fastest
// round's mean per call.
//   WEBATM_BROWSER_TEST_CONFIG=... node bench.mjs [--rounds N]
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { config, openBrowser, reader } from './lib/setup.mjs';
import { startPipeHost } from './lib/pipe_host.mjs';
import { connectIn, openProbe } from './lib/probe.mjs';

const ROUNDS = Number(process.argv[process.argv.indexOf('--rounds') + 1]) || 5;
// CheckCardInsert reads and writes no property: one reader-state query.
// FiscListAccounts reads the card's account records (several exchanges)
// and changes the account properties.
const METHODS = [['CheckCardInsert', 4000], ['FiscListAccounts', 400]];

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

// The page library's channel alone: page to content script and back.
function pingRound(page, calls) {
  return page.evaluate(async (n) => {
    const start = performance.now();
    for (let i = 0; i < n; ++i) {
      await new Promise((resolve) => {
        const heard = (event) => {
          if (event.source !== window || !event.data || event.data.kind !== 'pong') return;
          removeEventListener('message', heard);
          resolve();
        };
        addEventListener('message', heard);
        postMessage({ tag: 'webatm-page', v: 1, kind: 'ping' }, location.origin);
      });
    }
    return (performance.now() - start) / n;
  }, calls);
}

// The card is connected for the round only: the stand-in's rounds connect it
// too, and only one connection at a time may hold it.
async function chromiumRound(page, method, calls) {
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

const env = await openBrowser({ family: 'chromium' });
try {
  const page = await openProbe(env.browser, env.url(config.allowedHost, '/test/probe.html'));
  const outcome = await connectIn(page);
  if (!outcome.ok) throw new Error(outcome.message);
  const setup = await page.evaluate(async (name) => {
    const results = [await atm.ConnectReader(), await atm.ListReaders()];
    atm.baReaderName = name;
    return results;
  }, reader);
  if (setup.join(',') !== '0,0') throw new Error(`set-up in Chromium: ${setup}`);
  console.log(`machine: ${execFileSync('nproc', { encoding: 'utf8' }).trim()} CPUs, load ${execFileSync('cat', ['/proc/loadavg'], { encoding: 'utf8' }).split(' ').slice(0, 3).join(' ')}`);
  let ping = Infinity;
  for (let round = 0; round < ROUNDS; ++round) ping = Math.min(ping, await pingRound(page, 2000));
  console.log(`page to content script and back: ${ping.toFixed(3)} ms`);
  console.log('');
  console.log('| method | calls per round | stand-in (NPAPI) | host over pipes | Chromium (extension + host) | ratio Chromium / stand-in | added by the extension path | of it the browser\'s (Chromium − pipes) |');
  console.log('|---|---|---|---|---|---|---|---|');
  for (const [method, calls] of METHODS) {
    // One warm-up round of each, not counted.
    standInRound(method, calls);
    await pipeRound(method, calls);
    await chromiumRound(page, method, calls);
    let standIn = Infinity, pipes = Infinity, chromium = Infinity;
    for (let round = 0; round < ROUNDS; ++round) {
      standIn = Math.min(standIn, standInRound(method, calls));
      pipes = Math.min(pipes, await pipeRound(method, calls));
      chromium = Math.min(chromium, await chromiumRound(page, method, calls));
    }
    const ms = (value) => `${value.toFixed(3)} ms`;
    console.log(`| ${method} | ${calls} | ${ms(standIn)} | ${ms(pipes)} | ${ms(chromium)} | ${(chromium / standIn).toFixed(1)} | ${ms(chromium - standIn)} | ${ms(chromium - pipes)} |`);
  }
} finally {
  await env.close();
}
