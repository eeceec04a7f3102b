#!/usr/bin/env bash
# The plug-in where no window can be opened (no display, no test backend
# asked for): a transfer and a purchase stop at the countdown, a transfer on
# a reader exempt from it stops at the confirmation window, each with -1001
# and 2003, and the card never signs.
#   no_window_e2e.sh BROWSER PLUGIN PAGE
# Environment: as fresh_card.sh says.
set -euo pipefail
browser=$1 plugin=$2 page=$3
. "$(dirname "$0")/fresh_card.sh"
status=0
run() {
  local query=$1 method=$2 out
  fresh_card
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u WEBATM_TOOLKIT -u WEBATM_PERSON \
        "$browser" --plugin "$plugin" --url "https://webatm.bank.example/atm$query" "$page")
  if echo "$out" | grep -qx "$method=-1001" && echo "$out" | grep -qx "$method.uiSW12=2003"; then
    echo "ok: $method ($query): -1001, 2003"
  else
    echo "FAIL: $method ($query):"; echo "$out"; status=1
  fi
  if grep -q 'libgtk' <<<"$out"; then echo "FAIL: GTK was mentioned: $out"; status=1; fi
  # The card itself: the messages it signed since it was put in.
  signed=$("$WEBATM_CARDSIM_CTL" "$WEBATM_E2E_CONTROL" messages)
  if [ "$signed" = ok ]; then
    echo "ok: $method ($query): the card signed nothing"
  else
    echo "FAIL: $method ($query): the card signed: $signed"; status=1
  fi
}
run "" FiscCardTransfer
run "?purchase=1" FiscCardExpense
run "?exempt=1" FiscCardTransfer
exit $status
