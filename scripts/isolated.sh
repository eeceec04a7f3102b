#!/usr/bin/env bash
# Runs a command in a private mount and network namespace when run as root:
# its own /run/pcscd, so the tests' pcscd never meets a system one or that of
# another run, and its own loopback, so the virtual reader's ports are free;
# and its own X sockets' folder and keymap folder: an X server picks a
# display number by the sockets it can take (the abstract ones are the run's
# own, with its network), and one of another run on that number would take
# over the file socket and write the same compiled keymap (server-N.xkm).
# Where the caller gives a display of its own (DISPLAY), its socket file is
# how the run reaches it, and that folder stays the machine's.
# Without root (or when already isolated) it runs the command as it is.
set -euo pipefail
if [ "$(id -u)" -ne 0 ] || [ -n "${WEBATM_ISOLATED:-}" ] || ! command -v unshare >/dev/null; then
  exec "$@"
fi
exec unshare --mount --net --propagation private env WEBATM_ISOLATED=1 bash -c '
  set -e
  mkdir -p /run/pcscd
  mount -t tmpfs tmpfs /run/pcscd
  if [ -z "${DISPLAY:-}" ]; then
    mkdir -p /tmp/.X11-unix
    mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
    mkdir -p /var/lib/xkb
    mount -t tmpfs tmpfs /var/lib/xkb
  fi
  ip link set lo up
  exec "$@"' isolated "$@"
