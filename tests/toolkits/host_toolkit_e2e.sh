#!/usr/bin/env bash
# A transfer through the browser stand-in playing a plug-in host of one kind
# (--host-toolkit gtk2|gtk3|none), under a real window manager (openbox) on
# the X server that run_under_xvfb.sh started, against the emulated card in
# the real pcscd. This script is the person: it pulls the card out and puts
# it back while the countdown shows, and clicks the confirm button with
# xdotool. Whenever one of our windows shows it checks that
#   - the browser's process holds one GTK major only, the expected one, with
#     the module built for it;
#   - the window stands above the ordinary window that had the focus before
#     (the window manager's stacking list, _NET_CLIENT_LIST_STACKING) and
#     has the focus now (_NET_ACTIVE_WINDOW);
#   - the confirmation window asked to minimise stays on screen;
# and keeps a screenshot in OUT. The transfer must end with 0 and 9000.
#
#   host_toolkit_e2e.sh MODE BROWSER PLUGIN PAGE OUT
# Environment: as fresh_card.sh says.
set -euo pipefail
mode=$1 browser=$2 plugin=$3 page=$4 out=$5
. "$(dirname "$0")/fresh_card.sh"
. "$(dirname "$0")/desktop.sh"
mkdir -p "$out"
log=$out/$mode.log
: >"$log"
say() { echo "[$mode] $*" | tee -a "$log"; }
fail() { say "FAIL: $*"; exit 1; }

case $mode in
  gtk2) want=libgtk-x11-2.0.so other=libgtk-3.so module=libwebatm-toolkit-gtk2.so ;;
  gtk3|none) want=libgtk-3.so other=libgtk-x11-2.0.so module=libwebatm-toolkit-gtk3.so ;;
  *) fail "unknown mode $mode" ;;
esac

fresh_card
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

start_desktop "$log"

# The confirm button is the third button drawn: with the draws 10, 20, ...
# at (20 + 50, 110 + 60) in the window's bottom-left frame, 50 x 30.
export WEBATM_TEST_POSITIONS=10,20,30,40,50,60
unset WEBATM_TOOLKIT WEBATM_PERSON
"$browser" --host-toolkit "$mode" --plugin "$plugin" \
  --url "https://webatm.bank.example/atm" "$page" >"$out/$mode.page" 2>>"$log" &
browser_pid=$!
pids+=($browser_pid)

hex() { printf '0x%x' "$1"; }

# The window's id once a visible window of the browser's with that title
# (a regular expression) shows.
wait_window() {
  local title=$1 id
  for _ in $(seq 1 150); do
    for id in $(xdotool search --onlyvisible --pid "$browser_pid" 2>/dev/null || true); do
      if xdotool getwindowname "$id" 2>/dev/null | grep -Eq "$title"; then echo "$id"; return 0; fi
    done
    kill -0 "$browser_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

check_process() {
  local maps=/proc/$browser_pid/maps
  grep -q "$want" "$maps" || fail "$want is not mapped"
  ! grep -q "$other" "$maps" || fail "both GTK majors are mapped: $other too"
  grep -q "$module" "$maps" || fail "the module $module is not loaded"
  say "process holds $want and $module only"
}

# The window manager's view of the window: its place in the stacking list
# (bottom to top) and the browser's window's, and the focused window.
look() {
  local id=$1
  stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
  ours=$(echo "$stacking" | tr ' ' '\n' | grep -nx "$(hex "$id")" | cut -d: -f1 || true)
  theirs=$(echo "$stacking" | tr ' ' '\n' | grep -nx "$(hex "$ordinary")" | cut -d: -f1 || true)
  active=$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //; s/,.*//')
}

# Whether the window manager has put the window in front yet: above the
# browser's window, focused and kept above.
in_front() {
  look "$1"
  [ -n "$ours" ] && [ -n "$theirs" ] && [ "$ours" -gt "$theirs" ] && [ "$((active))" -eq "$1" ] &&
    xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE
}

check_front() {
  local name=$1 id=$2 stacking ours theirs active
  # The window manager answers in its own time: up to 5 s, then the checks say what is missing.
  for _ in $(seq 1 50); do in_front "$id" && break; sleep 0.1; done
  look "$id"
  say "$name: stacking (bottom to top) $stacking; ours $(hex "$id"), the browser's $(hex "$ordinary")"
  [ -n "$ours" ] || fail "$name is not in the window manager's stacking list"
  [ -n "$theirs" ] || fail "the browser's window is not in the stacking list"
  [ "$ours" -gt "$theirs" ] || fail "$name is below the browser's window"
  [ "$((active))" -eq "$id" ] || fail "$name has not the focus (active: $active)"
  xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "$name is not kept above"
  xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG || fail "$name is not a dialog"
  say "$name: above the browser's window, focused, kept above, a dialog"
}

shot() { import -window root "$out/$mode-$1.png"; }

countdown=$(wait_window '^晶片卡拔插確認$') || fail "the countdown window did not show"
say "countdown window $(hex "$countdown")"
check_process
check_front countdown "$countdown"
shot countdown
"$WEBATM_CARDSIM_CTL" "$WEBATM_E2E_CONTROL" pull >>"$log"
"$WEBATM_PCSC_WAIT" --timeout 10 --absent "$WEBATM_E2E_READER"
sleep 1.5  # out for at least one of the window's one-second looks
"$WEBATM_CARDSIM_CTL" "$WEBATM_E2E_CONTROL" insert >>"$log"
say "card pulled and inserted again"

confirm=$(wait_window '^交易內容確認$') || fail "the confirmation window did not show"
say "confirmation window $(hex "$confirm")"
check_process
check_front confirmation "$confirm"
shot confirm
# Asked to minimise (openbox grants it), the window is shown again at once:
# a second later it is on screen and not iconified.
xdotool windowminimize "$confirm"
sleep 1
xwininfo -id "$confirm" | grep -q 'Map State: IsViewable' || fail "the confirmation window was minimised away"
xprop -id "$confirm" WM_STATE | grep -q 'window state: Normal' || fail "the confirmation window stays iconified"
say "confirmation window asked to minimise: still on screen"
# The content's top-left on the screen (inside the window manager's frame).
x=$(xwininfo -id "$confirm" | sed -n 's/.*Absolute upper-left X: *//p')
y=$(xwininfo -id "$confirm" | sed -n 's/.*Absolute upper-left Y: *//p')
# Content 350 high; the button's frame (70, 170, 50, 30) from the bottom-left.
xdotool mousemove $((x + 70 + 25)) $((y + 350 - 170 - 30 + 15)) sleep 0.3 click 1
say "clicked at the confirm button"

for _ in $(seq 1 100); do
  kill -0 "$browser_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$browser_pid" 2>/dev/null; then
  shot after-click
  fail "the page did not end after the click (see $mode-after-click.png)"
fi
status=0
wait "$browser_pid" || status=$?
cat "$out/$mode.page" >>"$log"
[ "$status" -eq 0 ] || fail "the browser ended with $status"
grep -qx 'FiscCardTransfer=0' "$out/$mode.page" || fail "the transfer did not give 0: $(grep FiscCardTransfer "$out/$mode.page")"
grep -qx 'FiscCardTransfer.uiSW12=36864' "$out/$mode.page" || fail "the card did not complete the transfer"
say "transfer: result 0, uiSW12 36864 (90 00)"
