#!/bin/sh
# The example bank server for webatm_atm.html in webatm-browser:
#   webatm-browser --server examples/bank_server.sh ... examples/webatm_atm.html
# Called as: bank_server.sh METHOD URL BODY. It answers the card's random
# number (POST auth, body random=HEX) and verifies a transfer's MAC (POST
# verify, body tac=..&data=..&mac=..) with webatm-bank: $WEBATM_BANK, else
# the one on PATH, else the one of the build beside this folder
# (build/bank/webatm-bank). scripts/run-page.sh sets WEBATM_BANK.
method=$1 url=$2 body=$3
bank=${WEBATM_BANK:-}
if [ -z "$bank" ]; then
  bank=$(command -v webatm-bank || true)
  [ -n "$bank" ] || bank=$(dirname "$0")/../build/bank/webatm-bank
fi
if [ ! -x "$bank" ]; then
  echo "bank_server.sh: no webatm-bank at $bank: set WEBATM_BANK to the bank tool" \
       "(build/bank/webatm-bank) or put it on PATH" >&2
  exit 1
fi

value() {
  printf '%s\n' "$body" | tr '&' '\n' | sed -n "s/^$1=//p" | head -n 1
}

[ "$method" = POST ] || exit 1
case $url in
  *auth) exec "$bank" answer --random "$(value random)" ;;
  *verify) exec "$bank" verify --tac "$(value tac)" --data "$(value data)" --mac "$(value mac)" ;;
  *) echo "no such service: $url" >&2; exit 1 ;;
esac
