#!/usr/bin/env bash
# Writes docs/robustness.md: what the sanitizer run, the fuzzers, the fault
# injection and the leak checks cover, with the figures of their last runs.
# Reads what scripts/sanitize.sh and scripts/fuzz.sh left in their build
# directories, and runs the fault injection and leak tests of the normal
# build (and memcheck over the short page script) to take their figures.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${WEBATM_BUILD_DIR:-build}
ASAN_BUILD=${WEBATM_ASAN_BUILD_DIR:-build-asan}
FUZZ_BUILD=${WEBATM_FUZZ_BUILD_DIR:-build-fuzz}
OUT=docs/robustness.md
export WEBATM_TOOLKIT=headless

field() {  # field NAME LINE: the value of NAME=... in LINE
  sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<< "$2"
}
not_run="not run (no results in"

faults_log=$(mktemp)
leaks_log=$(mktemp)
memcheck_log=$(mktemp)
pcscd_log=$(mktemp)
trap 'rm -f "$faults_log" "$leaks_log" "$memcheck_log" "$pcscd_log"' EXIT

cmake --build "$BUILD" --target fault_injection_test pcscd_faults_test pcscd_pulls_test leaks_test > "$faults_log" 2>&1 ||
  { cat "$faults_log" >&2; exit 1; }
faults_status=pass
"$BUILD/tests/fault_injection/fault_injection_test" > "$faults_log" 2>&1 || faults_status=FAIL
faults_line=$(grep -a '^ROBUSTNESS exchange-faults' "$faults_log" | tail -1)
faults_cases=$(grep -aoE '^\[==========\] [0-9]+ tests' "$faults_log" | tail -1 | awk '{print $2}')

# The real pcscd stopped under the plug-in: ctest brings up the harness.
pcscd_status=pass
scripts/isolated.sh ctest --test-dir "$BUILD" -R '^PcscdFaults\.' > "$pcscd_log" 2>&1 || pcscd_status=FAIL
pcscd_cases=$(grep -cE 'Test +#[0-9]+: PcscdFaults\.' "$pcscd_log" || true)

# The emulated card pulled at each exchange through the real pcscd: each
# operation is a test of its own process, each printing its pulls.
pulls_log=$(mktemp)
pulls_status=pass
scripts/isolated.sh ctest --test-dir "$BUILD" -V -R 'PcscdPulls\.' > "$pulls_log" 2>&1 || pulls_status=FAIL
pulls_cases=$(grep -cE 'Test +#[0-9]+: .*PcscdPulls\.' "$pulls_log" || true)
pulls_injected=$(sed -n 's/.*ROBUSTNESS pcscd-pulls injected=\([0-9]*\).*/\1/p' "$pulls_log" | awk '{n += $1} END {print n + 0}')
rm -f "$pulls_log"

leaks_status=pass
"$BUILD/tests/leaks/leaks_test" > "$leaks_log" 2>&1 || leaks_status=FAIL
leaks_line=$(grep -ao 'ROBUSTNESS long-page-script.*' "$leaks_log" | tail -1)

memcheck_status=pass
valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
  "$BUILD/tests/leaks/leaks_test" --gtest_filter='PageOwnership.ShortScript*' > /dev/null 2> "$memcheck_log" \
  || memcheck_status=FAIL
memcheck_errors=$(grep -oE 'ERROR SUMMARY: [0-9]+ errors' "$memcheck_log" | awk '{print $3}' | tail -1)
memcheck_definite=$(grep -oE 'definitely lost: [0-9,]+ bytes in [0-9,]+ blocks' "$memcheck_log" | tail -1)
memcheck_definite=${memcheck_definite:-"definitely lost: 0 bytes in 0 blocks"}

{
  echo "# Robustness"
  echo
  echo "What proves that bad input from the page, from the card and from PC/SC"
  echo "never crashes the browser's process, never writes where it must not and"
  echo "never lets a page of another site use the card. This file is written by"
  echo "\`scripts/robustness-report.sh\` from the last runs; do not edit it by hand."
  echo
  echo "Generated $(date -u '+%Y-%m-%d %H:%M UTC') at commit $(git rev-parse --short HEAD)."
  echo
  echo "## Sanitizers (\`scripts/sanitize.sh\`)"
  echo
  echo "The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer"
  echo "(\`-DWEBATM_SANITIZE=ON\`, no recovery); any report, also one from a helper process,"
  echo "fails the run. LeakSanitizer suppressions (\`tests/leaks/lsan.supp\`) name"
  echo "third-party libraries only."
  echo
  echo "| run | tests | sanitizer reports | seconds | outcome |"
  echo "|---|---|---|---|---|"
  if [ -f "$ASAN_BUILD/robustness/sanitize.txt" ]; then
    s=$(tr '\n' ' ' < "$ASAN_BUILD/robustness/sanitize.txt")
    summary=$(sed -n 's/^summary=//p' "$ASAN_BUILD/robustness/sanitize.txt")
    outcome=$([ "$(field status "$s")" = 0 ] && echo pass || echo FAIL)
    echo "| ASan + UBSan ctest | ${summary:-?} | $(field reports "$s") | $(field seconds "$s") | $outcome |"
  else
    echo "| ASan + UBSan ctest | $not_run $ASAN_BUILD) | | | |"
  fi
  echo
  echo "## Fuzzing (\`scripts/fuzz.sh\`)"
  echo
  echo "libFuzzer (clang-14) with AddressSanitizer and UndefinedBehaviorSanitizer, each"
  echo "target from its seed corpus (\`fuzz/corpus/\`) and past findings (\`fuzz/regressions/\`)."
  echo
  echo "| target | outside input | runs | seconds | runs/s | coverage | corpus | outcome |"
  echo "|---|---|---|---|---|---|---|---|"
  declare -A what=(
    [page_fuzz]="page: property writes of every name and variant kind, reads, method calls"
    [card_answers_fuzz]="card: arbitrary answers (0 to 300 bytes, any status word) to every card method and transaction"
    [site_check_fuzz]="page address: site check against an independent RFC 3986 reading (runs = addresses tried)"
    [cipher_fuzz]="cipher: any key, chain, mode and length against OpenSSL AES"
    [native_host_fuzz]="native host: any bytes on its standard input, in pieces and stalls, through the message reader and the dispatcher to the card"
    [pin_pad_answers_fuzz]="reader: any feature list and any answer (0 to 300 bytes, any status) to the PIN pad's verifications and changes, across new card connections"
  )
  for target in page_fuzz card_answers_fuzz site_check_fuzz cipher_fuzz native_host_fuzz pin_pad_answers_fuzz; do
    line=$(grep "^$target " "$FUZZ_BUILD/robustness/fuzz.txt" 2>/dev/null || true)
    if [ -n "$line" ]; then
      outcome=$([ "$(field status "$line")" = 0 ] && echo pass || echo FAIL)
      echo "| $target | ${what[$target]} | $(field runs "$line") | $(field seconds "$line") | $(field rate "$line") | $(field coverage "$line") | $(field corpus "$line") | $outcome |"
    else
      echo "| $target | ${what[$target]} | $not_run $FUZZ_BUILD) | | | | | |"
    fi
  done
  echo
  echo "## Fault injection (\`tests/fault_injection\`)"
  echo
  echo "Every card operation that talks to the card, with a PC/SC failure at each of its"
  echo "exchanges in turn, with an answer of no or one byte (no status word) at each of"
  echo "them, and with the card pulled just before each of them, over the PC/SC test"
  echo "double: the result and \`uiSW12\` as the operation's rules say, and every field"
  echo "either as before the run or as a fault-free run leaves it. Through the real pcscd"
  echo "of the test harness: pcscd ended while the countdown window waits (2001 and its"
  echo "alert), every card operation with no service (a PC/SC error), the emulated card"
  echo "pulled at each exchange of every card operation (for the transactions a"
  echo "representative set of exchanges), and its link dropped after none or one byte of"
  echo "the answer at a few exchanges of each: the exchange fails (pcscd's own error, or"
  echo "SCARD_E_NOT_TRANSACTED for the short answer pcscd reports as a success) and the"
  echo "fields read before keep their new values."
  echo
  echo "| check | cases | faults injected | outcome |"
  echo "|---|---|---|---|"
  echo "| exchange failures and pulled cards | ${faults_cases:-?} | $(field injected "$faults_line") | $faults_status |"
  echo "| real pcscd ended while the countdown waits (2001), and under every operation | ${pcscd_cases} | ${pcscd_cases} | $pcscd_status |"
  echo "| card pulled at an exchange through the real pcscd | ${pulls_cases} | ${pulls_injected} | $pulls_status |"
  echo
  echo "## Leaks and ownership (\`tests/leaks\`)"
  echo
  echo "| check | steps | reads | writes | calls | other callbacks | outcome |"
  echo "|---|---|---|---|---|---|---|"
  echo "| long page script: no browser block left but those kept by design | $(field steps "$leaks_line") | $(field reads "$leaks_line") | $(field writes "$leaks_line") | $(field calls "$leaks_line") | $(field others "$leaks_line") | $leaks_status |"
  echo
  echo "| check | errors | definite leaks | outcome |"
  echo "|---|---|---|---|"
  echo "| valgrind memcheck, short page script (10 000 steps) | ${memcheck_errors:-?} | ${memcheck_definite#definitely lost: } | $memcheck_status |"
} > "$OUT"
echo "wrote $OUT"
