# Sourced: start_desktop LOG brings up, on the X server of DISPLAY, openbox
# and an ordinary window standing for the browser's, covering the screen and
# focused; its id is left in $ordinary. Both go into the caller's pids array
# (which it kills on exit); the caller's fail() reports what did not start.
# Every X client here is bounded: one started while the server or the
# window manager starts may wait for ever for the server's greeting.
start_desktop() {
  local log=$1
  for _ in $(seq 1 50); do
    timeout 5 xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  openbox --sm-disable >>"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do
    timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"

  # Started again where it shows nothing (see above).
  ordinary=""
  for _ in 1 2 3; do
    xmessage -geometry 1000x740+0+0 -title "The browser window" "The browser's window, focused before the plug-in's windows open" &
    pids+=($!)
    for _ in $(seq 1 70); do
      ordinary=$(timeout 5 xdotool search --onlyvisible --name '^The browser window$' 2>/dev/null | head -n1 || true)
      [ -n "$ordinary" ] && break 2
      sleep 0.1
    done
    kill "${pids[-1]}" 2>/dev/null || true
  done
  [ -n "$ordinary" ] || fail "the ordinary window did not show"
  # Bounded: on a loaded machine the window manager may never confirm it.
  timeout 10 xdotool windowactivate --sync "$ordinary" || fail "the ordinary window could not be activated"
}
