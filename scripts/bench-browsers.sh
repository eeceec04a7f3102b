#!/usr/bin/env bash
# The round-trip benchmark of the browsers (docs/benchmarks.md): a card
# method page to card and back in headless Chromium (the page's own port to
# the extension's worker, and the content script's path) and headless
# Firefox, against the same calls on the plug-in's object in the browser
# stand-in, and the limit of each path: an echo extension of the same shape
# with a host that only echoes. Against the emulated card in a pcscd of its
# own (inside scripts/isolated.sh).
#
# Its build (build-bench-browsers/, or WEBATM_BENCH_BROWSERS_BUILD_DIR) is
# optimised (Release) and says it is for tests (-DWEBATM_TEST_BUILD=ON),
# so that it may hold the emulated card, the test tools and the headless
# person; the development settings are given explicitly, as a bank gives
# its own: an initial-cache file, no key on a command line.
#   scripts/bench-browsers.sh [--rounds N] [--families chromium,firefox]
# WEBATM_BUILD_JOBS: the build's parallel jobs (default: every CPU).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${WEBATM_BENCH_BROWSERS_BUILD_DIR:-build-bench-browsers}

# Runs a step with its output in a log of the build folder; a failing step
# shows its log's end and stops.
step() {
  local name=$1
  shift
  local log=$BUILD/bench-$name.log
  if ! "$@" >"$log" 2>&1; then
    echo "bench-browsers: the $name step failed ($*); the end of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

if [ -z "${WEBATM_ISOLATED:-}" ]; then
  scripts/deps.sh
  [ -d tests/browsers/node_modules/puppeteer-core ] ||
    npm ci --prefix tests/browsers --no-audit --no-fund --loglevel=error
  dev_value() { sed -n "s/^set(WEBATM_DEV_$1 \"\(.*\)\")$/\1/p" cmake/DevelopmentSettings.cmake; }
  mkdir -p "$BUILD"
  settings=$BUILD/bench-settings.cmake
  (umask 077
   for setting in ALLOW_HOST MAC_KEY MAC_CHAIN CHROMIUM_EXTENSION_ID CHROMIUM_EXTENSION_KEY FIREFOX_EXTENSION_ID; do
     printf 'set(WEBATM_%s "%s" CACHE STRING "")\n' "$setting" "$(dev_value $setting)"
   done >"$settings")
  step configure cmake -C "$settings" -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWEBATM_TEST_BUILD=ON \
    -DWEBATM_BUILD_TESTS=ON -DWEBATM_TEST_TOOLKIT=ON -DWEBATM_BUILD_BENCHMARKS=OFF
  step build cmake --build "$BUILD" -j"${WEBATM_BUILD_JOBS:-$(nproc)}" --target webatm-host webatm_extension webatm_plugin webatm-browser \
    webatm-bank webatm-cardsim webatm-cardsim-ctl webatm-pcsc-wait webatm-echo-host
  [ -f "$BUILD/tests/browsers/config.json" ] || {
    echo "bench-browsers: $BUILD/tests/browsers/config.json is missing: node, chromium or firefox-esr not found at configure (see $BUILD/bench-configure.log)" >&2
    exit 1
  }
  exec scripts/isolated.sh "$0" "$@"
fi
run=$(mktemp -d)
harness=tests/e2e/harness/pcscd-harness.sh
trap '"$harness" stop --dir "$run" >/dev/null || true; rm -rf "$run"' EXIT
step pcscd "$harness" start --dir "$run" --cardsim "$BUILD/cardsim/webatm-cardsim" \
  --wait-tool "$BUILD/tests/cardsim/webatm-pcsc-wait" --profile cardsim/profiles/default.card
echo "$(lscpu | sed -n 's/^Model name: *//p'); $(date -u +%FT%TZ); chromium $(chromium --version 2>/dev/null | awk '{print $2}'); firefox-esr $(firefox-esr --version 2>/dev/null | awk '{print $NF}')"
WEBATM_BROWSER_TEST_CONFIG=$ROOT/$BUILD/tests/browsers/config.json WEBATM_E2E_READER="Virtual PCD 00 00" \
  WEBATM_E2E_CONTROL=$run/card0.sock node tests/browsers/bench.mjs "$@"
