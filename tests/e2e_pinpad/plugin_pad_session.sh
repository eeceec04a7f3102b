#!/usr/bin/env bash
# The plug-in in the browser stand-in on the emulated PIN-pad reader (run
# through run-with-pinpad.sh): the scripted person types on the pad, the
# transcript shows each of the page's PIN calls with the card's answer.
#   plugin_pad_session.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
ctl=$build/cardsim/webatm-cardsim-ctl
wait_tool=$build/tests/cardsim/webatm-pcsc-wait
"$ctl" "$WEBATM_PINPAD_CONTROL" pull >/dev/null
"$wait_tool" --timeout 10 --absent "$WEBATM_PINPAD_READER"
"$ctl" "$WEBATM_PINPAD_CONTROL" insert "$source/cardsim/profiles/wrong-pin.card" >/dev/null
"$wait_tool" --timeout 10 --present "$WEBATM_PINPAD_READER"
# wrong, right; the change: current, new twice; the new one.
"$source/pinpad_reader/pad-person.sh" "$ctl" "$WEBATM_PINPAD_KEYS" 999999 135790 135790 246813 246813 246813 &
person=$!
trap 'kill $person 2>/dev/null || true' EXIT
transcript=$(WEBATM_TOOLKIT=headless "$build/browser/webatm-browser" --transcript \
  --plugin "$build/plugin/libnpwebatm.so" --url "https://$(sed -n 's/.*kAllowURL\[\] = "\(.*\)";/\1/p' \
  "$build/generated/webatm/settings.h")/atm/" "$source/tests/e2e_pinpad/plugin_pad_page.js")
echo "$transcript"
calls=$(echo "$transcript" | grep -A1 -E '^call (VerifyPIN|ChangePIN)\(\)' | grep -oE '^call [A-Za-z]+\(\) = -?[0-9]+|uiSW12 = [0-9]+' | paste -sd' ')
expected='call VerifyPIN() = 0 uiSW12 = 25538 call VerifyPIN() = 0 uiSW12 = 36864 call ChangePIN() = 0 uiSW12 = 36864 call VerifyPIN() = 0 uiSW12 = 36864'
if [ "$calls" != "$expected" ]; then
  echo "plugin_pad_session: the PIN calls gave: $calls" >&2
  echo "                    expected:           $expected" >&2
  exit 1
fi
grep -qx 'Pin = "", baBuf = ""' <<<"$transcript" || { echo "plugin_pad_session: the page could read a PIN" >&2; exit 1; }
[ "$("$ctl" "$WEBATM_PINPAD_KEYS" entries)" = "ok 6" ] || { echo "plugin_pad_session: not six entries on the pad" >&2; exit 1; }
