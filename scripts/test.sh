#!/usr/bin/env bash
# The test command: installs what is missing, configures, builds and runs
# every test. The tests that need pcscd with the virtual reader, the
# emulated card or an X server start and stop them themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# The browser tests' npm packages, as locked in their package-lock.json.
npm ci --prefix tests/browsers --no-audit --no-fund --loglevel=error
BUILD=${WEBATM_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build "$BUILD" -j"$(nproc)"
# Robustness: the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# bounded fuzzing of every outside input, and docs/robustness.md from both. A
# failure there fails the run at its end, after the plain suite has run too.
robustness=passed
scripts/sanitize.sh || robustness=failed
scripts/fuzz.sh || robustness=failed
scripts/robustness-report.sh || robustness=failed
trap '[ "$robustness" = passed ] || { echo "test.sh: the robustness checks failed (see above)" >&2; exit 1; }' EXIT
scripts/isolated.sh ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" "$@"
