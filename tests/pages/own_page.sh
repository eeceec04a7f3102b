#!/usr/bin/env bash
# A bank developer's page of their own, outside the repository: a folder
# of its own in /tmp with the page library installed from the packed npm
# package, the page importing it from node_modules; run as it stands by
# scripts/run-page.sh in the browser named (stand-in, chromium, firefox).
#   own_page.sh BROWSER ARCHIVE      (WEBATM_DEMO, WEBATM_BUILD_DIR as for run_demo.sh)
set -euo pipefail
browser=$1 archive=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ "$browser" != stand-in ]; then
  command -v "$([ "$browser" = firefox ] && echo firefox-esr || echo chromium)" >/dev/null ||
    { echo "skipped: no $browser"; exit 77; }
  [ -d "$here/../browsers/node_modules/puppeteer-core" ] ||
    { echo "skipped: no npm packages in tests/browsers (npm ci --prefix tests/browsers)"; exit 77; }
fi
own=$(mktemp -d /tmp/webatm-own-page.XXXXXX)
trap 'rm -rf "$own"' EXIT
printf '{ "name": "my-bank-page", "version": "1.0.0", "private": true }\n' >"$own/package.json"
(cd "$own" && npm install --offline --no-audit --no-fund --loglevel=error "$archive" >/dev/null)
cat >"$own/my-inquiry.html" <<'PAGE'
<!DOCTYPE html>
<html lang="zh-Hant">
<head><meta charset="utf-8"><title>My inquiry</title></head>
<body>
<embed type="application/qelt-webatm-plugin" width="0" height="0">
<p id="out"></p>
<p id="kind"></p>
<script type="module">
import { open, VERSION } from './node_modules/webatm-pagelib/webatm.js';

const out = document.getElementById('out');
try {
  const atm = await open();
  const [reader] = await atm.readers();
  await atm.useCard({ reader });
  const [account] = await atm.accounts();
  await atm.serverCheck({ answer: async (random) => (await fetch('auth', {
    method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: `random=${random}`
  })).text() });
  await atm.verifyPin({ pin: '123456' });
  const { tac, mac } = await atm.inquiry({ pin: '123456', account: 1, fdChkCode: '00000001' });
  await atm.releaseCard();
  out.textContent = `library ${VERSION}: account ${account}, TAC ${tac}, MAC ${mac.length / 2} bytes`;
} catch (error) {
  document.getElementById('kind').textContent = `${error.kind}: ${error.message}`;
}
</script>
</body>
</html>
PAGE
exec "$here/../demo/run_demo.sh" 0 --browser "$browser" "$own/my-inquiry.html" \
  --expect "^\[#out\] library [0-9.]+: account 0000123456789012, TAC [0-9A-F]{16}, MAC 16 bytes$" \
           "^call DisConnectCard\(\) = 0: " \
  --absent "^uncaught" "^\[#kind\]"
