#!/bin/bash
# The example bank server for webatm_atm.html in webatm-browser:
#   webatm-browser --server examples/bank_server.sh ... examples/webatm_atm.html
# Called as: bank_server.sh METHOD URL BODY. It answers the card's random
# number (POST auth, body random=HEX) and verifies a transfer's MAC (POST
# verify, body tac=..&data=..&mac=..) with webatm-bank: $WEBATM_BANK, else
# the one on PATH, else the one of the build beside this folder
# (build/bank/webatm-bank). scripts/run-page.sh sets WEBATM_BANK. The body is
# form-encoded (application/x-www-form-urlencoded): each value is decoded
# ("+" is a space, %XX a byte), so page data may hold "&", "=" and "%".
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

# The decoded value of the first field with this name.
value() {
  local field raw fields
  IFS='&' read -r -a fields <<< "$body"
  for field in "${fields[@]}"; do
    [ "${field%%=*}" = "$1" ] || continue
    raw=${field#*=}
    [ "$field" = "$1" ] && raw=''
    raw=${raw//+/ }
    raw=${raw//\\/\\\\}           # a backslash stays itself for printf %b
    printf '%b' "${raw//%/\\x}"
    return
  done
}

[ "$method" = POST ] || exit 1
case $url in
  *auth) exec "$bank" answer --random "$(value random)" ;;
  *verify) exec "$bank" verify --tac "$(value tac)" --data "$(value data)" --mac "$(value mac)" ;;
  *) echo "no such service: $url" >&2; exit 1 ;;
esac
