#!/usr/bin/env bash
# The benchmark command: builds the benchmarks in Release and runs them.
# webatm-bench-cipher runs three times, with OpenSSL's AES code chosen by
# its capability mask: "table" (AES instructions and SSSE3 off: OpenSSL's
# table-driven code, the like-for-like peer), "off" (AES instructions off:
# OpenSSL's SSSE3 vector-permutation code) and "on" (AES instructions, the
# hardware limit). Any other webatm-bench-* program runs once.
#
# A Release build needs the bank's settings; the benchmarks use the
# development values (never a bank's), given here explicitly:
#   scripts/bench.sh [benchmark options, e.g. --benchmark_filter=SelfMAC]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD=${WEBATM_BENCH_BUILD_DIR:-build-bench}

dev_value() {
  sed -n "s/^set(WEBATM_DEV_$1 \"\(.*\)\")$/\1/p" cmake/DevelopmentSettings.cmake
}

# The settings as a bank gives its own: an initial cache, no key on a
# command line.
mkdir -p "$BUILD"
settings=$BUILD/bench-settings.cmake
(umask 077
 for setting in ALLOW_HOST MAC_KEY MAC_CHAIN CHROMIUM_EXTENSION_ID FIREFOX_EXTENSION_ID; do
   printf 'set(WEBATM_%s "%s" CACHE STRING "")\n' "$setting" "$(dev_value $setting)"
 done >"$settings")
cmake -C "$settings" -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DWEBATM_BUILD_TESTS=OFF -DWEBATM_BUILD_BENCHMARKS=ON
cmake --build "$BUILD" -j"$(nproc)" --target webatm-bench-cipher

# Repetitions in random order, so a busy moment of the machine spreads over
# all benchmarks; the tables take the fastest repetition of each.
REPEAT=(--benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
        --benchmark_report_aggregates_only=true)
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs; $(c++ --version | head -1); $(date -u +%FT%TZ)"
for code in table off on; do
  echo
  echo "=== webatm-bench-cipher --openssl-aes=$code"
  "$BUILD/bench/webatm-bench-cipher" --openssl-aes="$code" "${REPEAT[@]}" "$@"
done

# Benchmarks of other areas, when their targets exist. They run inside
# scripts/isolated.sh: webatm-bench-exchange, webatm-bench-host and webatm-bench-events start
# their own pcscd with the emulated card and, as root, need a /run/pcscd and
# ports of their own. They set the number of their side-by-side pairs
# themselves (their tables are medians over the pairs); the others take the
# repetitions.
for target in $(ninja -C "$BUILD" -t targets all 2>/dev/null | sed -n 's/^\(webatm-bench-[a-z-]*\): .*/\1/p' | sort -u); do
  [ "$target" = webatm-bench-cipher ] && continue
  options=("${REPEAT[@]}")
  case $target in webatm-bench-exchange | webatm-bench-host | webatm-bench-events) options=() ;; esac
  cmake --build "$BUILD" -j"$(nproc)" --target "$target"
  echo
  echo "=== $target"
  scripts/isolated.sh "$(find "$BUILD" -name "$target" -type f -executable | head -1)" "${options[@]}" "$@"
done
