#!/usr/bin/env bash
# Bounded coverage-guided fuzzing of every outside input: a clang-14 build
# with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, then each
# target for WEBATM_FUZZ_SECONDS seconds (default 40; the targets run at
# once, one core each) from its seed corpus and the inputs of past findings,
# then the corpus replays under ctest. A finding fails the run; its input is
# left in <build>/fuzz-findings/ — keep it in fuzz/regressions/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${WEBATM_FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_PER_TARGET=${WEBATM_FUZZ_SECONDS:-40}
TARGETS=(page_fuzz card_answers_fuzz site_check_fuzz cipher_fuzz native_host_fuzz pin_pad_answers_fuzz)
RESULTS=$ROOT/$BUILD/robustness
FINDINGS=$ROOT/$BUILD/fuzz-findings

CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DWEBATM_SANITIZE=ON -DWEBATM_FUZZ=ON -DWEBATM_BUILD_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DCMAKE_CXX_STANDARD_LIBRARIES=-Wl,-z,undefs
# The sanitizer runtime lives in the fuzzer executables; the shared
# libraries (the plug-in among them) take its symbols from there, which is
# why "-z undefs" lifts the plug-in's --no-undefined in this build.
cmake --build "$BUILD" -j"$(nproc)" --target fuzz_targets

rm -rf "$RESULTS" "$FINDINGS"
mkdir -p "$RESULTS" "$FINDINGS"
export WEBATM_TOOLKIT=headless
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
# One target's bounded run; its line of figures goes to <results>/<target>.txt.
fuzz_target() {
  local target=$1
  local work=$ROOT/$BUILD/fuzz-work/$target
  rm -rf "$work"
  mkdir -p "$work"
  local inputs=("$ROOT/fuzz/corpus/$target")
  [ -d "$ROOT/fuzz/regressions/$target" ] && inputs+=("$ROOT/fuzz/regressions/$target")
  local log=$RESULTS/$target.log
  local extra=()
  # The plug-in keeps a few browser blocks per page by design (tests/leaks
  # checks exactly which), so every page input would make libFuzzer run a
  # full leak scan; the leak tests cover ownership instead.
  [ "$target" = page_fuzz ] && extra+=(-detect_leaks=0)
  local target_status=0
  # The plug-in prints the page address at every instance: stdout is noise.
  "$ROOT/$BUILD/fuzz/$target" -max_total_time="$SECONDS_PER_TARGET" -max_len=4096 \
    -timeout=25 -rss_limit_mb=4096 -print_final_stats=1 "${extra[@]}" \
    -artifact_prefix="$FINDINGS/$target-" "$work" "${inputs[@]}" > /dev/null 2> "$log" || target_status=$?
  local runs rate coverage corpus
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  coverage=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | awk '{print $2}')
  corpus=$(find "$work" -type f | wc -l)
  echo "$target runs=${runs:-0} seconds=$SECONDS_PER_TARGET rate=${rate:-0} coverage=${coverage:-0} corpus=$corpus status=$target_status" \
    > "$RESULTS/$target.txt"
  return "$target_status"
}

# Each target runs on one core, so they all run at once.
pids=()
for target in "${TARGETS[@]}"; do
  echo "fuzzing $target for ${SECONDS_PER_TARGET}s"
  fuzz_target "$target" &
  pids+=($!)
done
for i in "${!TARGETS[@]}"; do
  target=${TARGETS[$i]}
  if ! wait "${pids[$i]}"; then
    echo "$target found a fault; see $RESULTS/$target.log and $FINDINGS" >&2
    tail -60 "$RESULTS/$target.log" >&2
    status=1
  fi
  cat "$RESULTS/$target.txt" >> "$RESULTS/fuzz.txt"
done

# Every seed and every past finding, replayed without fuzzing.
ctest --test-dir "$BUILD" --output-on-failure -R '_replays_corpus$' || status=1
cat "$RESULTS/fuzz.txt"
exit "$status"
