#!/usr/bin/env bash
# The whole test suite in an AddressSanitizer + UndefinedBehaviorSanitizer
# build (plug-in, browser stand-in, emulated card, tests). Fails on any
# test failure and on any sanitizer report, also one from a helper process
# whose exit status no test looks at: every report goes to a log file under
# the build directory, and any such file fails the run.
#
# Do not run it at the same time as scripts/test.sh: the tests that use the
# real pcscd share one.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${WEBATM_ASAN_BUILD_DIR:-build-asan}
REPORTS=$ROOT/$BUILD/sanitizer-reports
RESULTS=$ROOT/$BUILD/robustness

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWEBATM_SANITIZE=ON -DWEBATM_BUILD_BENCHMARKS=OFF
cmake --build "$BUILD" -j"$(nproc)"

rm -rf "$REPORTS" "$RESULTS"
mkdir -p "$REPORTS" "$RESULTS"
# GTK and GLib stay mapped for the whole process, so that what they allocate
# at initialisation is still attributed to them after the plug-in that
# pulled them in is unloaded; the suppressions name third-party libraries
# only. The tests of a process holding GTK2 (label "gtk2") run apart without
# it: GTK3 in a GTK2 process aborts it, which is what they show we avoid.
GTK_LIBRARY=$(ldconfig -p | awk '$1 == "libgtk-3.so.0" {print $NF; exit}')
export ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:log_path=$REPORTS/asan
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$REPORTS/ubsan
export LSAN_OPTIONS=suppressions=$ROOT/tests/leaks/lsan.supp:print_suppressions=0

status=0
start=$(date +%s)
# The real browsers' tests (label "browser") and the package's ("package")
# stay out: the plain run drives our code there too, and they are slow here.
scripts/isolated.sh env LD_PRELOAD="$GTK_LIBRARY" ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" -LE "browser|package|gtk2" "$@" \
  | tee "$RESULTS/ctest.log" || status=1
scripts/isolated.sh ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" -L gtk2 -LE "browser|package" "$@" \
  | tee "$RESULTS/ctest-gtk2.log" || status=1
end=$(date +%s)

# LeakSanitizer's own tracer sometimes crashes at a process's exit on a
# loaded machine ("Tracer caught signal 11", "LeakSanitizer has encountered a
# fatal error"): that says nothing of our code, only that the leak check of
# that one process did not run. Such a file is shown, and not counted, unless
# it also holds a finding.
tool_failures=0
for report in "$REPORTS"/*; do
  [ -f "$report" ] || continue
  if grep -q 'LeakSanitizer has encountered a fatal error' "$report" &&
     ! grep -Eq 'ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error|SUMMARY:' "$report"; then
    echo "== the leak check did not run to its end here (a crash of the sanitizer's tracer): $report" >&2
    cat "$report" >&2
    rm -f "$report"
    tool_failures=$((tool_failures + 1))
  fi
done
reports=$(find "$REPORTS" -type f | wc -l)
if [ "$reports" -gt 0 ]; then
  echo "Sanitizer reports:" >&2
  for report in "$REPORTS"/*; do
    echo "== $report" >&2
    cat "$report" >&2
  done
  status=1
fi
summary=$(grep -E '^[0-9]+% tests passed' "$RESULTS/ctest.log" | tail -1 || true)
{
  echo "summary=${summary}"
  echo "reports=${reports}"
  echo "tracer_crashes=${tool_failures}"
  echo "seconds=$((end - start))"
  echo "status=${status}"
} > "$RESULTS/sanitize.txt"
exit "$status"
