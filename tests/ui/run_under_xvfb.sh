#!/bin/sh
# Runs a command on a private X server: starts Xvfb on a free display,
# waits until it answers, runs the command with DISPLAY set, stops Xvfb.
set -eu
numberfile=$(mktemp)
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$numberfile"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numberfile" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 100); do
  [ -s "$numberfile" ] && break
  sleep 0.1
done
[ -s "$numberfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n1 "$numberfile")"
export DISPLAY
"$@"
