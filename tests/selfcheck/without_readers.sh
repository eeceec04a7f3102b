#!/usr/bin/env bash
# Runs a command against a pcscd of its own that has no reader: in a mount
# namespace of its own, with its own /run/pcscd, so the tests' pcscd is
# neither seen nor disturbed. Needs root (skips with 77 otherwise).
set -euo pipefail
[ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null && command -v pcscd >/dev/null || exit 77
exec unshare --mount --propagation private bash -c '
  set -u
  mount -t tmpfs tmpfs /run/pcscd
  conf=$(mktemp -d)
  pcscd --foreground --config "$conf" >/dev/null 2>&1 &
  pcscd=$!
  for _ in $(seq 100); do [ -S /run/pcscd/pcscd.comm ] && break; sleep 0.05; done
  timeout 60 "$@"
  status=$?
  kill "$pcscd"
  for _ in $(seq 50); do kill -0 "$pcscd" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pcscd" 2>/dev/null
  rm -rf "$conf"
  exit $status' without-readers "$@"
