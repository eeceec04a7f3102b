#!/usr/bin/env bash
# Runs a page session (scripts/demo.sh or scripts/run-page.sh, named by
# WEBATM_DEMO, without its set-up) and checks its exit status and its output:
#   run_demo.sh EXIT [SESSION ARGUMENT...] [--expect REGEX...] [--absent REGEX...]
# Each --expect pattern (grep -E) must match a line, no --absent one may.
# The session starts its own pcscd in a private namespace
# (scripts/isolated.sh), which needs root: without it the test is skipped
# (status 77).
set -uo pipefail
expected_exit=$1
shift
demo_args=() expect=() absent=() mode=demo
for arg in "$@"; do
  case $mode:$arg in
    *:--expect) mode=expect ;;
    *:--absent) mode=absent ;;
    demo:*) demo_args+=("$arg") ;;
    expect:*) expect+=("$arg") ;;
    absent:*) absent+=("$arg") ;;
  esac
done
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
  echo "skipped: the demo's private pcscd needs root and unshare"
  exit 77
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
# A namespace of its own even when ctest already runs in one, so the demo's
# pcscd never meets the test fixture's.
env -u WEBATM_ISOLATED WEBATM_DEMO_KEEP=1 "$WEBATM_DEMO" --no-setup "${demo_args[@]}" >"$out" 2>&1 </dev/null
status=$?

failures=0
complain() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ "$status" -eq "$expected_exit" ] || complain "exit status $status, expected $expected_exit"
for pattern in "${expect[@]}"; do
  grep -Eq -- "$pattern" "$out" || complain "no line matches: $pattern"
done
for pattern in "${absent[@]}"; do
  if grep -Eq -- "$pattern" "$out"; then complain "a line matches: $pattern"; fi
done
if [ $failures -gt 0 ]; then
  echo "---- demo output"
  cat "$out"
  exit 1
fi
# The run's logs are kept only for a test that failed.
kept=$(sed -n 's/^[a-z-]*: logs and transcript kept in //p' "$out")
case $kept in "$WEBATM_BUILD_DIR"/demo.*|"$WEBATM_BUILD_DIR"/run-page.*) rm -rf "$kept" ;; esac
echo "$(basename "$WEBATM_DEMO") ${demo_args[*]}: exit $status, output as expected"
