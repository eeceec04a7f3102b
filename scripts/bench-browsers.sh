#!/usr/bin/env bash
# The round-trip benchmark of the browsers (docs/benchmarks.md): a card
# method page to card and back in headless Chromium (page library,
# extension, native host) against the same calls on the plug-in's object in
# the browser stand-in, against the emulated card in a pcscd of its own
# (inside scripts/isolated.sh). Release build in build-bench-browsers/ with
# the development settings given explicitly.
#   scripts/bench-browsers.sh [--rounds N]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${WEBATM_BENCH_BROWSERS_BUILD_DIR:-build-bench-browsers}
if [ -z "${WEBATM_ISOLATED:-}" ]; then
  scripts/deps.sh
  [ -d tests/browsers/node_modules/puppeteer-core ] ||
    npm ci --prefix tests/browsers --no-audit --no-fund --loglevel=error
  dev_value() { sed -n "s/^set(WEBATM_DEV_$1 \"\(.*\)\")$/\1/p" cmake/DevelopmentSettings.cmake; }
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWEBATM_BUILD_BENCHMARKS=OFF \
    -DWEBATM_ALLOW_HOST="$(dev_value ALLOW_HOST)" -DWEBATM_MAC_KEY="$(dev_value MAC_KEY)" \
    -DWEBATM_MAC_CHAIN="$(dev_value MAC_CHAIN)" \
    -DWEBATM_CHROMIUM_EXTENSION_ID="$(dev_value CHROMIUM_EXTENSION_ID)" \
    -DWEBATM_FIREFOX_EXTENSION_ID="$(dev_value FIREFOX_EXTENSION_ID)" >/dev/null
  cmake --build "$BUILD" -j"$(nproc)" --target webatm-host webatm_extension webatm_plugin webatm-browser \
    webatm-bank webatm-cardsim webatm-cardsim-ctl webatm-pcsc-wait
  exec scripts/isolated.sh "$0" "$@"
fi
run=$(mktemp -d)
harness=tests/e2e/harness/pcscd-harness.sh
trap '"$harness" stop --dir "$run" >/dev/null || true; rm -rf "$run"' EXIT
"$harness" start --dir "$run" --cardsim "$BUILD/cardsim/webatm-cardsim" \
  --wait-tool "$BUILD/tests/cardsim/webatm-pcsc-wait" --profile cardsim/profiles/default.card >/dev/null
echo "$(lscpu | sed -n 's/^Model name: *//p'); $(date -u +%FT%TZ); chromium $(chromium --version 2>/dev/null | awk '{print $2}')"
WEBATM_BROWSER_TEST_CONFIG=$ROOT/$BUILD/tests/browsers/config.json WEBATM_E2E_READER="Virtual PCD 00 00" \
  WEBATM_E2E_CONTROL=$run/card0.sock node tests/browsers/bench.mjs "$@"
