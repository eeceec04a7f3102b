#!/usr/bin/env bash
# The test command: installs what is missing, configures, builds and runs
# every test. The tests that need pcscd with the virtual reader, the
# emulated card or an X server start and stop them themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD=${WEBATM_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build "$BUILD" -j"$(nproc)"
scripts/isolated.sh ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" "$@"
