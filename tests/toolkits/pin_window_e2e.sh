#!/usr/bin/env bash
# The PIN window of the plug-in in the browser stand-in playing a plug-in
# host of one kind (--host-toolkit gtk2|gtk3), under openbox on the X server
# that run_under_xvfb.sh started, against the emulated card in the real
# pcscd. This script is the person, with xdotool: for a page that asks for
# secure PIN entry (pin_window.js) it types a wrong PIN and presses Enter,
# types the right one (half of it after another window was activated: the
# keys still reach the PIN window alone) and clicks 確定, then clicks 取消.
# Each time the window must be titled, kept above, modal and focused; a
# screenshot of it is kept in OUT.
#
#   pin_window_e2e.sh MODE BROWSER PLUGIN PAGE OUT
# Environment: as fresh_card.sh says.
set -euo pipefail
mode=$1 browser=$2 plugin=$3 page=$4 out=$5
. "$(dirname "$0")/fresh_card.sh"
. "$(dirname "$0")/desktop.sh"
mkdir -p "$out"
log=$out/pin-$mode.log
: >"$log"
say() { echo "[pin $mode] $*" | tee -a "$log"; }
fail() { say "FAIL: $*"; exit 1; }

fresh_card
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

start_desktop "$log"

unset WEBATM_TOOLKIT WEBATM_PERSON
"$browser" --host-toolkit "$mode" --plugin "$plugin" \
  --url "https://webatm.bank.example/atm" "$page" >"$out/pin-$mode.page" 2>>"$log" &
browser_pid=$!
pids+=($browser_pid)

title='^驗證晶片卡密碼$'
pin_window() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$browser_pid" 2>/dev/null || true); do
    if xdotool getwindowname "$id" 2>/dev/null | grep -Eq "$title"; then echo "$id"; return 0; fi
  done
  return 1
}
wait_window() {
  local id
  for _ in $(seq 1 150); do
    id=$(pin_window) && { echo "$id"; return 0; }
    kill -0 "$browser_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# Until that window is no longer on screen (the next one may be).
wait_closed() {
  for _ in $(seq 1 50); do
    xdotool search --onlyvisible --pid "$browser_pid" 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  fail "the PIN window stays on screen"
}

# Whether the window manager has answered for the window yet: kept above,
# modal and focused.
answered() {
  state=$(xprop -id "$1" _NET_WM_STATE)
  active=$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //; s/,.*//')
  grep -q _NET_WM_STATE_ABOVE <<<"$state" && grep -q _NET_WM_STATE_MODAL <<<"$state" && [ "$((active))" -eq "$1" ]
}

check_window() {
  local id=$1 state active
  # The window manager answers in its own time: up to 5 s, then the checks say what is missing.
  for _ in $(seq 1 50); do answered "$id" && break; sleep 0.1; done
  state=$(xprop -id "$id" _NET_WM_STATE)
  echo "$state" | grep -q _NET_WM_STATE_ABOVE || fail "the PIN window is not kept above"
  echo "$state" | grep -q _NET_WM_STATE_MODAL || fail "the PIN window is not modal"
  active=$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //; s/,.*//')
  [ "$((active))" -eq "$id" ] || fail "the PIN window has not the focus (active: $active)"
  grep -q libgtk-x11-2.0.so "/proc/$browser_pid/maps" || [ "$mode" != gtk2 ] || fail "GTK2 is not mapped"
  say "PIN window $id: titled, kept above, modal, focused"
}

# A click on a button of the window's content, (x, y) from the content's
# bottom-left; the verifying window's content is 270 high.
click() {
  local id=$1 bx=$2 by=$3 x y
  x=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left Y: *//p')
  xdotool mousemove $((x + bx)) $((y + 270 - by)) sleep 0.3 click 1
}
ok() { click "$1" 250 33; }
cancel() { click "$1" 366 33; }

window=$(wait_window) || fail "the PIN window did not show"
check_window "$window"
xdotool type --delay 60 9x9y9999
import -window root "$out/pin-$mode-window.png"
xdotool key Return
say "typed a wrong PIN (with letters, which the field drops) and Enter"
wait_closed "$window"

window=$(wait_window) || fail "the second PIN window did not show"
check_window "$window"
xdotool type --delay 60 123
xdotool windowactivate "$ordinary" 2>/dev/null || true
sleep 0.5
xdotool type --delay 60 456
ok "$window"
say "typed the right PIN, another window activated half way, and clicked 確定"
wait_closed "$window"

window=$(wait_window) || fail "the third PIN window did not show"
check_window "$window"
xdotool type --delay 60 123456
cancel "$window"
say "typed and clicked 取消"
wait_closed "$window"

for _ in $(seq 1 100); do
  kill -0 "$browser_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$browser_pid" 2>/dev/null && fail "the page did not end"
status=0
wait "$browser_pid" || status=$?
cat "$out/pin-$mode.page" >>"$log"
[ "$status" -eq 0 ] || fail "the browser ended with $status"
expect() { grep -qx "$1" "$out/pin-$mode.page" || fail "expected $1: $(grep "${1%%=*}" "$out/pin-$mode.page" | tr '\n' ' ')"; }
expect 'VerifyPIN.wrong=0'
expect 'VerifyPIN.wrong.uiSW12=25538'
expect 'VerifyPIN.right=0'
expect 'VerifyPIN.right.uiSW12=36864'
expect 'VerifyPIN.cancel=-1001'
expect 'VerifyPIN.cancel.uiSW12=1020'
expect 'Pin= baBuf='
say "wrong PIN 0 / 63C2, right PIN 0 / 9000, cancel -1001 / 1020; Pin and baBuf empty"
