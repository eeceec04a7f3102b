#!/usr/bin/env bash
# Starts and stops a real pcscd with the project's own virtual-reader
# configuration, and the emulated cards in its two readers.
#
#   pcscd-harness.sh start  --dir DIR --cardsim PROGRAM --wait-tool PROGRAM
#                           --profile FILE [--port N] [--pinpad DRIVER]
#   pcscd-harness.sh stop   --dir DIR
#   pcscd-harness.sh status --dir DIR
#   pcscd-harness.sh restart-pcscd --dir DIR --wait-tool PROGRAM
#
# start: "Virtual PCD 00 00" (TCP port N) gets a card with the profile FILE,
# controlled on DIR/card0.sock; "Virtual PCD 00 01" (port N + 1) starts
# empty, controlled on DIR/card1.sock. With --pinpad, the emulated PIN-pad
# reader DRIVER (pinpad_reader/) is a third reader, "Emulated PIN pad 00 00"
# (port N + 2), with a card of the profile (DIR/card2.sock) and its keys on
# DIR/pinpad-keys.sock. It returns once pcscd lists the readers with the
# first card (and the pad's) in. pcscd 1.9.9 serves one fixed socket,
# /run/pcscd/pcscd.comm, so only one pcscd can run on the machine: when
# another one answers there, start waits up to WEBATM_PCSCD_BUSY_WAIT
# seconds (default 90) for it to go, then fails and names it.
# restart-pcscd: pcscd alone ends and starts again with the same readers
# (its readers go and come back, as a reader unplugged and plugged in); the
# cards stay and connect again; it returns once the first card is seen.
# stop: ends the processes that start began (their pids are in DIR), also
# after a crash of an earlier run; nothing else is touched. When the program
# that ran start (ctest) ends without calling stop, a watcher calls it.
set -euo pipefail

readonly SOCKET=/run/pcscd/pcscd.comm
readonly READER0="Virtual PCD 00 00"
readonly READER1="Virtual PCD 00 01"
readonly PINPAD_READER="Emulated PIN pad 00 00"
readonly DRIVER=/usr/lib/pcsc/drivers/serial/libifdvpcd.so
readonly LOCK=/run/lock/webatm-pcscd-harness.lock

command=${1:-}
shift || true
dir="" cardsim="" wait_tool="" profile="" port=35963 pinpad=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --cardsim) cardsim=$2; shift 2 ;;
    --wait-tool) wait_tool=$2; shift 2 ;;
    --profile) profile=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --pinpad) pinpad=$2; shift 2 ;;
    *) echo "pcscd-harness: unknown option $1" >&2; exit 2 ;;
  esac
done

fail() {
  echo "pcscd-harness: $*" >&2
  exit 1
}

[ -n "$dir" ] || fail "--dir is required"
dir=$(realpath -m "$dir")  # pcscd changes its working directory

# The pid in DIR/NAME.pid when that process still runs the program NAME was
# started as (a pid may have been reused since).
live_pid() {
  local name=$1 program=$2 pid state
  [ -f "$dir/$name.pid" ] || return 1
  pid=$(cat "$dir/$name.pid")
  [ -r "/proc/$pid/cmdline" ] || return 1
  state=$(sed -E 's/.*\) (.).*/\1/' "/proc/$pid/stat" 2>/dev/null || echo Z)
  [ "$state" != Z ] || return 1
  tr '\0' '\n' < "/proc/$pid/cmdline" | head -n 1 | grep -q "$program\$" || return 1
  echo "$pid"
}

stop_one() {
  local name=$1 program=$2 pid
  if pid=$(live_pid "$name" "$program"); then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      live_pid "$name" "$program" >/dev/null || break
      sleep 0.1
    done
    if live_pid "$name" "$program" >/dev/null; then
      echo "pcscd-harness: $name (pid $pid) ignored SIGTERM; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
  rm -f "$dir/$name.pid"
}

stop_all() {
  [ -n "${WEBATM_HARNESS_WATCHER:-}" ] || stop_one watcher bash
  stop_one card0 webatm-cardsim
  stop_one card1 webatm-cardsim
  stop_one card2 webatm-cardsim
  stop_one pcscd pcscd
  rm -f "$dir/card0.sock" "$dir/card1.sock" "$dir/card2.sock" "$dir/pinpad-keys.sock"
}

show_logs() {
  local log
  for log in "$dir"/*.log; do
    [ -f "$log" ] || continue
    echo "---- $log (last lines)" >&2
    tail -n 20 "$log" >&2
  done
}

# Starts a program in a session of its own, detached from the caller's
# terminal and output, so that it outlives the ctest step that started it.
start_detached() {
  local name=$1
  shift
  setsid "$@" </dev/null >"$dir/$name.log" 2>&1 9>&- &
  echo $! > "$dir/$name.pid"
}

# The pid that the running pcscd wrote (the file ends in a NUL byte).
pid_file_content() {
  tr -cd '0-9' < /run/pcscd/pcscd.pid 2>/dev/null || true
}

# When the caller (ctest) ends without running stop, for instance because it
# was killed, a watcher stops everything, so that no pcscd is left holding
# the machine's one socket.
watch_caller() {
  local caller=$PPID
  WEBATM_HARNESS_WATCHER=1 setsid bash -c '
    while kill -0 "$1" 2>/dev/null; do sleep 1; done
    exec "$2" stop --dir "$3"' watcher "$caller" "$(realpath "$0")" "$dir" \
    </dev/null >"$dir/watcher.log" 2>&1 9>&- &
  echo $! > "$dir/watcher.pid"
}

wait_until_no_other_pcscd() {
  local patience=${WEBATM_PCSCD_BUSY_WAIT:-90} other
  for _ in $(seq "$patience"); do
    "$wait_tool" --service-running || return 0
    sleep 1
  done
  "$wait_tool" --service-running || return 0
  other=$(pid_file_content)
  [ -n "$other" ] || other=unknown
  fail "another pcscd (pid $other) already owns $SOCKET; only one pcscd can run on" \
    "this machine. Stop it (for example: kill $other) and run the tests again."
}

start() {
  [ -x "$cardsim" ] || fail "--cardsim: no program at '$cardsim'"
  [ -x "$wait_tool" ] || fail "--wait-tool: no program at '$wait_tool'"
  [ -f "$profile" ] || fail "--profile: no file at '$profile'"
  command -v pcscd >/dev/null || fail "pcscd is not installed (Debian package pcscd)"
  [ -f "$DRIVER" ] || fail "the virtual reader driver $DRIVER is missing (Debian package vsmartcard-vpcd)"

  mkdir -p "$dir"
  stop_all  # what an earlier run may have left behind
  # Two harnesses starting at once would both find no pcscd and start one
  # each; the second pcscd's failure then removes the first one's socket
  # file. The lock makes the check and the start one step.
  mkdir -p "$(dirname "$LOCK")" 2>/dev/null || true
  touch "$LOCK" 2>/dev/null || fail "cannot write $LOCK (the harness needs root here)"
  exec 9>"$LOCK"
  flock -w 300 9 || fail "another harness held $LOCK for 5 minutes"
  wait_until_no_other_pcscd
  mkdir -p /run/pcscd 2>/dev/null || fail "cannot create /run/pcscd (pcscd needs root here)"

  rm -rf "$dir/conf" "$dir"/*.log
  mkdir -p "$dir/conf"
  cat > "$dir/conf/webatm-vpcd" <<CONF
# One driver entry gives two readers: "$READER0" on port $port and
# "$READER1" on port $((port + 1)).
FRIENDLYNAME "Virtual PCD"
DEVICENAME   /dev/null:$port
LIBPATH      $DRIVER
CHANNELID    $port
CONF

  local pinpad_wait=()
  if [ -n "$pinpad" ]; then
    [ -f "$pinpad" ] || fail "--pinpad: no reader driver at '$pinpad'"
    pinpad=$(realpath "$pinpad")  # pcscd loads it from its own working directory
    cat > "$dir/conf/webatm-pinpad" <<CONF
# The emulated PIN-pad reader: its card on port $((port + 2)), its keys on a socket.
FRIENDLYNAME "Emulated PIN pad"
DEVICENAME   $((port + 2)):$dir/pinpad-keys.sock
LIBPATH      $pinpad
CONF
    pinpad_wait=(--present "$PINPAD_READER")
  fi

  start_detached pcscd pcscd --foreground --config "$dir/conf"
  # WEBATM_CARDSIM_TRACE=1: the first card logs every command it gets (a
  # test compares them with what the support trace saw).
  local card0_trace=()
  [ "${WEBATM_CARDSIM_TRACE:-}" != 1 ] || card0_trace=(--trace)
  start_detached card0 "$cardsim" --port "$port" --profile "$profile" --control "$dir/card0.sock" \
    "${card0_trace[@]}"
  start_detached card1 "$cardsim" --port "$((port + 1))" --profile "$profile" --absent \
    --control "$dir/card1.sock"
  [ -z "$pinpad" ] ||
    start_detached card2 "$cardsim" --port "$((port + 2))" --profile "$profile" --control "$dir/card2.sock"

  local tries=20
  until "$wait_tool" --timeout 1 --present "$READER0" --absent "$READER1" "${pinpad_wait[@]}" 2>/dev/null; do
    tries=$((tries - 1))
    if [ $tries -eq 0 ] || ! live_pid pcscd pcscd >/dev/null; then
      "$wait_tool" --timeout 0.5 --present "$READER0" --absent "$READER1" "${pinpad_wait[@]}" || true
      show_logs
      stop_all
      fail "pcscd did not come up with the virtual readers"
    fi
  done
  # The readers must be those of our pcscd, not of one that started meanwhile.
  local pid
  local served_by
  served_by=$(pid_file_content)
  if ! pid=$(live_pid pcscd pcscd) || [ "${served_by:-$pid}" != "$pid" ]; then
    show_logs
    stop_all
    fail "the pcscd started here is not the one serving $SOCKET"
  fi
  local cards=(card0 card1)
  [ -z "$pinpad" ] || cards+=(card2)
  for card in "${cards[@]}"; do
    live_pid "$card" webatm-cardsim >/dev/null || { show_logs; stop_all; fail "$card did not start"; }
  done
  watch_caller
  echo "pcscd-harness: pcscd (pid $pid) serves \"$READER0\" (card in, control $dir/card0.sock)" \
    "and \"$READER1\" (empty, control $dir/card1.sock)"
}

status() {
  local name program
  for name in pcscd card0 card1 card2; do
    program=webatm-cardsim
    [ "$name" = pcscd ] && program=pcscd
    if pid=$(live_pid "$name" "$program"); then echo "$name: running (pid $pid)"; else echo "$name: stopped"; fi
  done
}

restart_pcscd() {
  stop_one pcscd pcscd
  start_detached pcscd pcscd --foreground --config "$dir/conf"
  "$wait_tool" --timeout 20 --present "$READER0" ||
    { show_logs; fail "pcscd did not come back with the virtual readers"; }
  echo "pcscd-harness: pcscd restarted (pid $(live_pid pcscd pcscd))"
}

case "$command" in
  start) start ;;
  restart-pcscd) restart_pcscd ;;
  stop) stop_all; echo "pcscd-harness: stopped" ;;
  status) status ;;
  *) echo "usage: pcscd-harness.sh start|stop|status|restart-pcscd --dir DIR ..." >&2; exit 2 ;;
esac
