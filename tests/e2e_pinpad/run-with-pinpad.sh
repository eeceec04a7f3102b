#!/usr/bin/env bash
# Runs a test program beside a pcscd of its own whose readers include the
# emulated PIN-pad reader (pinpad_reader/): in a private mount and network
# namespace (its own /run/pcscd and loopback), so it never meets the pcscd of
# the other end-to-end tests, which must not list a third reader.
#
#   run-with-pinpad.sh --harness SCRIPT --dir DIR --cardsim PROGRAM --wait-tool PROGRAM
#                      --profile FILE --pinpad DRIVER -- PROGRAM [ARGS...]
#
# The program finds the pad reader through WEBATM_PINPAD_READER, its keys
# through WEBATM_PINPAD_KEYS, the card behind it through WEBATM_PINPAD_CONTROL;
# WEBATM_E2E_READER and WEBATM_E2E_CONTROL name the same, so the browser
# tests' setup takes the pad reader as their test reader.
set -euo pipefail
if [ -z "${WEBATM_PINPAD_NAMESPACE:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "run-with-pinpad: a pcscd of its own needs root" >&2; exit 1; }
  exec unshare --mount --net --propagation private env WEBATM_PINPAD_NAMESPACE=1 "$0" "$@"
fi
harness="" dir="" pinpad=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --harness) harness=$2; shift 2 ;;
    --dir) dir=$2; args+=("$1" "$2"); shift 2 ;;
    --pinpad) pinpad=$2; args+=("$1" "$2"); shift 2 ;;
    --) shift; break ;;
    *) args+=("$1" "$2"); shift 2 ;;
  esac
done
mkdir -p /run/pcscd
mount -t tmpfs tmpfs /run/pcscd
ip link set lo up
# A sanitizer build's driver needs the sanitizers' runtime in pcscd, which is
# not built with it; pcscd's own leaks are none of ours.
runtime=$(ldd "$pinpad" | awk '/lib(a|ub)san\.so/ {print $3}' | paste -sd: -)
if [ -n "$runtime" ]; then
  LD_PRELOAD=$runtime ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "$harness" start "${args[@]}" >/dev/null
else
  "$harness" start "${args[@]}" >/dev/null
fi
trap '"$harness" stop --dir "$dir" >/dev/null' EXIT
export WEBATM_PINPAD_READER="Emulated PIN pad 00 00"
export WEBATM_PINPAD_KEYS=$dir/pinpad-keys.sock
export WEBATM_PINPAD_CONTROL=$dir/card2.sock
export WEBATM_E2E_READER=$WEBATM_PINPAD_READER WEBATM_E2E_CONTROL=$WEBATM_PINPAD_CONTROL
"$@"
