# Sourced: start_desktop LOG brings up, on the X server of DISPLAY, openbox
# and an ordinary window standing for the browser's, covering the screen and
# focused; its id is left in $ordinary. Both go into the caller's pids array
# (which it kills on exit); the caller's fail() reports what did not start.
start_desktop() {
  local log=$1
  for _ in $(seq 1 50); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  openbox --sm-disable >>"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"

  xmessage -geometry 1000x740+0+0 -title "The browser window" "The browser's window, focused before the plug-in's windows open" &
  pids+=($!)
  ordinary=""
  for _ in $(seq 1 200); do
    ordinary=$(xdotool search --onlyvisible --name '^The browser window$' 2>/dev/null | head -n1 || true)
    [ -n "$ordinary" ] && break
    sleep 0.1
  done
  [ -n "$ordinary" ] || fail "the ordinary window did not show"
  # Bounded: on a loaded machine the window manager may never confirm it.
  timeout 10 xdotool windowactivate --sync "$ordinary" || fail "the ordinary window could not be activated"
}
