#!/bin/sh
# Runs a command on a private X server: starts Xvfb on a free display,
# waits until it answers, runs the command with DISPLAY set, stops Xvfb.
# Where Xvfb does not come up (30 s, for a loaded machine) it says what
# Xvfb said. It never resets: by default an X server resets each time its
# last client leaves (here each short X command before openbox), and a
# client that connects during the reset is refused or dropped ("Failed to
# open the display", "X connection broken").
set -eu
numberfile=$(mktemp)
xvfblog=$(mktemp)
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$numberfile" "$xvfblog"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$numberfile" 2>"$xvfblog" &
xvfb=$!
for _ in $(seq 1 300); do
  [ -s "$numberfile" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
if ! [ -s "$numberfile" ]; then
  echo "Xvfb did not start within 30 s; it said:" >&2
  cat "$xvfblog" >&2
  exit 1
fi
DISPLAY=":$(head -n1 "$numberfile")"
export DISPLAY
"$@"
