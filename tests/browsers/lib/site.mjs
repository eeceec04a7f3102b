// The bank's web site for the tests and the demo, over https with the test
// certificate: the example pages under /atm/, the page library under
// /pagelib/, the tests' own pages under /test/, and the bank server's two
// services (POST auth and verify, answered by examples/bank_server.sh with
// the bank tool). Every host name mapped to it gets the same site, so a
// page of another host is the same page on another origin.
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:https';
import { extname, join, normalize } from 'node:path';

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
                '.mjs': 'text/javascript; charset=utf-8' };

function askBank({ bankServer, bank }, url, body) {
  return new Promise((resolve) => {
    execFile(bankServer, ['POST', url, body], { env: { ...process.env, WEBATM_BANK: bank } },
      (error, stdout) => resolve(error ? { status: 403, text: stdout || String(error.message) }
                                       : { status: 200, text: stdout }));
  });
}

// Serves until close(); onServer(line) sees "server POST auth BODY -> 200: ANSWER"
// for each bank request, as the browser stand-in's transcript has it.
// Pages are served no-store (always fetched anew), or with cacheControl:
// 'no-cache', as a bank's site may, which lets a browser keep a page left in
// its back-forward cache.
// atmPages: the folder served under /atm/ (default the examples).
export async function startSite({ root, testPages, certificate, bankServer, bank, port = 0, onServer = () => {},
                                  cacheControl = 'no-store', atmPages = join(root, 'examples') }) {
  const folders = { atm: atmPages, pagelib: join(root, 'pagelib'), test: testPages };
  const server = createServer({ key: certificate.key, cert: certificate.cert }, async (request, response) => {
    const url = new URL(request.url, 'https://site');
    const [, folder, ...rest] = url.pathname.split('/');
    const name = rest.join('/');
    if (request.method === 'POST' && folder === 'atm' && (name === 'auth' || name === 'verify')) {
      let body = '';
      for await (const chunk of request) body += chunk;
      const answer = await askBank({ bankServer, bank }, name, body);
      onServer(`server POST ${name} ${body} -> ${answer.status}: ${answer.text.replace(/\s+$/, '')}`);
      response.writeHead(answer.status, { 'Content-Type': 'text/plain' }).end(answer.text);
      return;
    }
    const base = folders[folder];
    const path = base && normalize(join(base, name));
    if (request.method !== 'GET' || !path || !path.startsWith(base + '/')) {
      response.writeHead(404).end();
      return;
    }
    try {
      const content = await readFile(path);
      response.writeHead(200, { 'Content-Type': TYPES[extname(path)] ?? 'application/octet-stream',
                                'Cache-Control': cacheControl }).end(content);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  server.keepAliveTimeout = 1000;
  return {
    port: server.address().port,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}
