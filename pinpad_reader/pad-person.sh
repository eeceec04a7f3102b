#!/usr/bin/env bash
# The scripted person at the emulated PIN pad: at each prompt of the pad, the
# next entry of the script, typed once the pad asks, as a person would; the
# last entry is used again for every later prompt. It ends when the pad's key
# socket goes away (the reader's pcscd stopped) or when it is stopped.
#
#   pad-person.sh CTL KEY_SOCKET ENTRY...
#
# CTL is webatm-cardsim-ctl. An ENTRY is DIGITS (typed, then OK),
# DIGITS/cancel, /cancel, or /timeout (the person walks away).
set -uo pipefail
[ $# -ge 3 ] || { echo "usage: pad-person.sh CTL KEY_SOCKET ENTRY..." >&2; exit 2; }
ctl=$1 keys=$2
shift 2
entries=("$@")

ask() { "$ctl" "$keys" "$@" 2>/dev/null; }

done_entries=$(ask entries) || exit 0
done_entries=${done_entries#ok }
turn=0
while :; do
  state=$(ask state) || exit 0
  now=$(ask entries) || exit 0
  if [[ $state == "ok waiting"* ]] && [ "${now#ok }" -eq "$done_entries" ]; then
    entry=${entries[$((turn < ${#entries[@]} ? turn : ${#entries[@]} - 1))]}
    digits=${entry%%/*} key=ok
    [[ $entry != */* ]] || key=${entry#*/}
    [ -z "$digits" ] || ask type "$digits" >/dev/null
    ask "$key" >/dev/null
    turn=$((turn + 1))
    done_entries=$((done_entries + 1))
  fi
  sleep 0.05
done
