#!/bin/sh
# The example bank server for webatm_atm.html in webatm-browser:
#   webatm-browser --server examples/bank_server.sh ... examples/webatm_atm.html
# Called as: bank_server.sh METHOD URL BODY. It answers the card's random
# number (POST auth, body random=HEX) and verifies a transfer's MAC (POST
# verify, body tac=..&data=..&mac=..) with webatm-bank, found on PATH or in
# $WEBATM_BANK.
bank=${WEBATM_BANK:-webatm-bank}
method=$1 url=$2 body=$3

value() {
  printf '%s\n' "$body" | tr '&' '\n' | sed -n "s/^$1=//p" | head -n 1
}

[ "$method" = POST ] || exit 1
case $url in
  *auth) exec "$bank" answer --random "$(value random)" ;;
  *verify) exec "$bank" verify --tac "$(value tac)" --data "$(value data)" --mac "$(value mac)" ;;
  *) echo "no such service: $url" >&2; exit 1 ;;
esac
