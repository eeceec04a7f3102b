#!/usr/bin/env bash
# Runs the minimal page of the reference, as the document shows it, in the
# browser stand-in against the emulated card, with the example bank server,
# and fails unless its inquiry goes through and the bank verifies the MAC.
#   run_minimal_page.sh DOC BROWSER PLUGIN BANK_TOOL BANK_SERVER ALLOWED_HOST PCSC_WAIT WORK_DIR
# The reader, its control socket and the profiles come from the pcscd
# fixture's environment (WEBATM_E2E_*, WEBATM_CARDSIM_CTL).
set -euo pipefail
doc=$1 browser=$2 plugin=$3 bank=$4 server=$5 host=$6 pcsc_wait=$7 work=$8

mkdir -p "$work"
page=$work/minimal_page.html
awk '/^## A minimal page/ { inside = 1 }
     inside && /^```html/ { copying = 1; next }
     copying && /^```/ { exit }
     copying' "$doc" >"$page"
grep -q '<embed' "$page" || { echo "no html page under \"A minimal page\" in $doc"; exit 1; }
# The person types the PIN and clicks the button.
sed -i 's|</body>|<script>session("123456");</script>\n</body>|' "$page"

# A fresh default card (PIN 123456): an earlier test may have left the card
# pulled, swapped or with tries used up.
"$WEBATM_CARDSIM_CTL" "$WEBATM_E2E_CONTROL" pull >/dev/null
"$pcsc_wait" --timeout 10 --absent "$WEBATM_E2E_READER"
"$WEBATM_CARDSIM_CTL" "$WEBATM_E2E_CONTROL" insert "$WEBATM_E2E_PROFILES/default.card" >/dev/null
"$pcsc_wait" --timeout 10 --present "$WEBATM_E2E_READER"

out=$(WEBATM_TOOLKIT=headless WEBATM_BANK=$bank \
      "$browser" --plugin "$plugin" --url "https://$host/atm/" --server "$server" "$page" 2>&1)
printf '%s\n' "$out"
for expected in 'ConnectCard: result 0' 'AuthenServer: result 0' \
                'VerifyPIN: result 0, uiSW12 36864' 'FiscCardInquiry: result 0, uiSW12 36864' \
                'MAC verified'; do
  grep -qF "$expected" <<<"$out" || { echo "missing from the page: $expected"; exit 1; }
done
