#!/usr/bin/env bash
# The main job: a whole web ATM session. The bank's example page
# (examples/webatm_atm.html) runs in the browser stand-in against the
# plug-in, with the example bank server (examples/bank_server.sh), and the
# transcript shows every call, its result and uiSW12 with their meanings,
# the outputs and the bank's verdict on the MAC. By default the card is the
# emulated one in the virtual reader of a private pcscd, and a scripted
# person does the presence checks of the transfer.
set -euo pipefail

usage() {
  cat <<'END'
usage: scripts/demo.sh [--browser stand-in|chromium] [--reader NAME] [--gtk] [--url URL]
                       [--profile FILE] [--pin-pad] [--no-setup]

A web ATM session in the browser stand-in (or headless Chromium): ConnectReader, ListReaders, the
reader chosen, ConnectCard, FiscListAccounts, GenRandomNumber and
AuthenServer against the bank server's answer, VerifyPIN, a balance inquiry
and a transfer with both presence checks, and the bank server's verdict on
the transfer's MAC. Exit status 0 when every step succeeded, 1 when one
failed, 2 when the session could not be run.

  --browser NAME  stand-in (default): the browser stand-in over the NPAPI
                  plug-in, page examples/webatm_atm.html; chromium: headless
                  Chromium over the extension and the native host, page
                  examples/webatm_atm_async.html served over https with a
                  test certificate (the bank's host mapped to this machine)
  --reader NAME   a real reader and card instead of the emulated one: the
                  system's pcscd serves it, you type the card's PIN (it is
                  not shown and stays off every command line), and you do
                  the presence checks yourself in the real windows (--gtk)
  --gtk           you do the presence checks in the real GTK windows
                  (needs a display): pull the card out and put it back
                  during the countdown, then click the button showing 確認.
                  With the emulated card the demo prints the commands that
                  pull and insert it
  --url URL       another page address; one of another host than the
                  allowed one shows the site check refusing with 1016. The
                  reader is added as ?reader=NAME unless the address names one
  --profile FILE  another profile of the emulated card (cardsim/profiles/);
                  wrong-pin.card shows the refused PIN
  --pin-pad       with --browser chromium: the card in the emulated PIN-pad
                  reader (pinpad_reader/) and the page asking for secure PIN
                  entry on it (?pinEntry=2): a scripted person types the
                  profile's PIN on the pad at each prompt, the page gives none
  --no-setup      use the build as it is: no package check, configure or build
  --help          this text

Environment: WEBATM_BUILD_DIR (default build), WEBATM_DEMO_KEEP=1 keeps the
run's folder (pcscd and card logs, transcript) also after a success.
END
}

readonly ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly SESSION_NAME=demo

reader="" gtk=0 url="" profile="$ROOT/cardsim/profiles/default.card" setup=1 browser=stand-in pin_pad=0
original_args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --browser) [ $# -ge 2 ] || { usage >&2; exit 2; }; browser=$2; shift 2 ;;
    --reader) [ $# -ge 2 ] || { usage >&2; exit 2; }; reader=$2; shift 2 ;;
    --gtk) gtk=1; shift ;;
    --url) [ $# -ge 2 ] || { usage >&2; exit 2; }; url=$2; shift 2 ;;
    --profile) [ $# -ge 2 ] || { usage >&2; exit 2; }; profile=$2; shift 2 ;;
    --pin-pad) pin_pad=1; shift ;;
    --no-setup) setup=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "demo: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
done
case $browser in
  stand-in|chromium) ;;
  *) echo "demo: --browser is stand-in or chromium, not $browser" >&2; exit 2 ;;
esac
[ -z "$reader" ] || gtk=1  # nobody but you can pull a real card
if [ "$browser" = chromium ] && [ $gtk -eq 1 ]; then
  echo "demo: --browser chromium runs headless: the scripted person does the presence checks (no --gtk, --reader)" >&2
  exit 2
fi
if [ $pin_pad -eq 1 ] && { [ "$browser" != chromium ] || [ -n "$reader" ]; }; then
  echo "demo: --pin-pad runs in --browser chromium with the emulated card (no --reader)" >&2
  exit 2
fi
[ -f "$profile" ] || { echo "demo: no profile at $profile" >&2; exit 2; }
profile=$(realpath "$profile")

# shellcheck source=lib/page-session.sh
. "$ROOT/scripts/lib/page-session.sh"
if [ "$browser" = chromium ]; then
  session_configure_browsers $setup
else
  session_configure $setup
  session_require "${SESSION_PROGRAMS[@]}" "${STAND_IN_PROGRAMS[@]}"
fi
[ -n "$reader" ] || session_isolate "$0"
[ $gtk -eq 0 ] || session_need_display "--gtk and --reader"
session_begin

# RFC 3986 percent-encoding of a query value, byte by byte (UTF-8 included).
encode() {
  local byte out=""
  for byte in $(printf '%s' "$1" | od -An -v -tx1); do
    case $byte in
      2d|2e|5f|7e|3[0-9]|4[1-9a-f]|5[0-9a]|6[1-9a-f]|7[0-9a]) out+=$(printf "\\x$byte") ;;
      *) out+="%${byte^^}" ;;
    esac
  done
  printf '%s' "$out"
}

page_address() {
  local address=$1 name=$2
  [ -n "$address" ] || address="https://$(allowed_host)/atm/$PAGE"
  case $address in
    *[?\&]reader=*) ;;
    *\?*) address+="&reader=$(encode "$name")" ;;
    *) address+="?reader=$(encode "$name")" ;;
  esac
  printf '%s' "$address"
}

pin_step="the page's PIN block"
[ $pin_pad -eq 0 ] || pin_step="the reader's PIN pad"
# The session's steps, in order: kind|transcript key|label|card judges (1).
readonly STEPS='call|ConnectReader|ConnectReader|0
call|ListReaders|ListReaders|0
set|baReaderName|choose the reader|0
call|ConnectCard|ConnectCard|0
call|FiscListAccounts|FiscListAccounts: the accounts|0
call|GenRandomNumber|GenRandomNumber: the card'"'"'s random number|0
server|auth|the bank server'"'"'s answer to the random number|0
call|AuthenServer|AuthenServer: the server'"'"'s answer checked|0
call|VerifyPIN|VerifyPIN through '"$pin_step"'|1
call|FiscCardInquiry|FiscCardInquiry: balance inquiry|1
call|FiscCardTransfer|FiscCardTransfer: transfer with both presence checks|1
server|verify|the bank server'"'"'s verdict on the MAC|0'

# Reads the transcript, prints each step with its outcome and the outputs
# it produced, then the summary line; exits 0 when every step succeeded.
check_session() {
  local transcript=$1 browser_status=$2 card_log=$3
  printf '%s\n' "$STEPS" | awk -v transcript="$transcript" -v browser_status="$browser_status" \
    -v card_log="$card_log" '
    BEGIN { FS = "|" }
    { kind[NR] = $1; key[NR] = $2; label[NR] = $3; card[NR] = $4; n = NR }
    # The emulated card logs its moves; the pull-and-reinsert check must have
    # made both.
    function pulled_and_inserted(    line, pulled, inserted) {
      while ((getline line < card_log) > 0) {
        if (line ~ /card pulled out/) pulled = 1
        else if (line ~ /card inserted/ && pulled) inserted = 1
      }
      close(card_log)
      return inserted
    }
    function fail(i, why) { if (!failed) { failed = i; reason[i] = why } }
    function done(i, what) { state[i] = "ok"; detail[i] = what; current = i; step = i + 1 }
    function take_call(line,    name, rest, rc, meaning, sw) {
      name = line; sub(/^call /, "", name); sub(/\(.*/, "", name)
      rest = line; sub(/^call [A-Za-z0-9_]*\(\)/, "", rest)
      if (rest ~ /^: the plug-in refused the call/) { fail_call(name, "the plug-in refused the call"); return }
      rc = rest; sub(/^ = /, "", rc); meaning = rc; sub(/:.*/, "", rc); sub(/ = 0x.*/, "", rc)
      sw = ""
      if ((getline next_line < transcript) > 0) {
        if (next_line ~ /^     uiSW12/) { sw = next_line; sub(/^     /, "", sw) } else pending = next_line
      }
      if (step <= n && kind[step] == "call" && key[step] == name) {
        if (rc != 0) { fail(step, name "() = " meaning (sw != "" ? "; " sw : "")); return }
        if (card[step] == 1 && sw !~ /^uiSW12 = 36864 /) { fail(step, name "() = 0, but the card answered " sw); return }
        if (name == "FiscCardTransfer" && card_log != "" && !pulled_and_inserted()) {
          fail(step, "the emulated card was never pulled out and inserted again (" card_log ")")
          return
        }
        done(step, name == "FiscCardTransfer" && card_log != "" ? "the card was pulled out and inserted again" : "")
        return
      }
      if (rc != 0) fail_call(name, name "() = " meaning (sw != "" ? "; " sw : ""))
    }
    # A failed call that is no step of its own fails the step of that name,
    # or the step the page was at.
    function fail_call(name, why,    i) {
      for (i = step; i <= n; i++) if (kind[i] == "call" && key[i] == name) { fail(i, why); return }
      fail(step, why)
    }
    function take_set(line,    name) {
      name = line; sub(/^set /, "", name); sub(/ = .*/, "", name)
      if (step > n || kind[step] != "set" || key[step] != name) return
      if (line ~ /: refused by the plug-in$/) fail(step, "the plug-in refused " name)
      else { value = line; sub(/^set [^ ]* = /, "", value); done(step, "reader " value) }
    }
    function take_server(line,    where, answer) {
      where = line; sub(/^server [A-Z]* /, "", where); sub(/ .*/, "", where)
      answer = line; sub(/.* -> /, "", answer)
      if (step > n || kind[step] != "server" || where !~ (key[step] "$")) return
      if (answer ~ /^200: /) { sub(/^200: /, "", answer); done(step, answer) }
      else fail(step, "the bank server answered " answer)
    }
    function take_read(line,    name, value) {
      if (!current || line ~ /: refused by the plug-in$/) return
      name = line; sub(/^read /, "", name); sub(/ = .*/, "", name)
      value = line; sub(/^read [^ ]* = /, "", value)
      if (value == "\"\"") return
      if (name == "OptionData1" && key[current] == "FiscCardTransfer") name = "MAC (OptionData1)"
      outputs[current] = outputs[current] "\n" sprintf("%12s%s %s", "", name, value)
    }
    function take(line) {
      if (failed) return
      if (line ~ /^call /) take_call(line)
      else if (line ~ /^set /) take_set(line)
      else if (line ~ /^server /) take_server(line)
      else if (line ~ /^read /) take_read(line)
      else if (line ~ /^\[#step\] /) { last_page_step = line; sub(/^\[#step\] /, "", last_page_step) }
      else if (line ~ /^uncaught /) script_error = line
    }
    END {
      step = 1
      while (!failed && ((pending != "" && (line = pending) != "") || (getline line < transcript) > 0)) {
        pending = ""
        take(line)
      }
      if (!failed && step <= n) {
        if (script_error != "") fail(step, "the page stopped: " script_error)
        else if (last_page_step != "") fail(step, "the page went no further; it shows: " last_page_step)
        else fail(step, "the page went no further")
      }
      if (!failed && browser_status != 0) fail(n, "the page ended with status " browser_status)
      print ""
      print "---- the session, step by step"
      for (i = 1; i <= n; i++) {
        if (state[i] == "ok") mark = "ok"; else if (i == failed) mark = "FAILED"; else mark = "-"
        text = label[i]
        if (state[i] == "ok" && detail[i] != "") text = text ": " detail[i]
        if (i == failed) text = text ": " reason[i]
        printf "%2d  %-7s %s%s\n", i, mark, text, outputs[i]
      }
      if (failed) {
        printf "web ATM session FAILED at step %d (%s): %s\n", failed, label[failed], reason[failed]
        exit 1
      }
      printf "web ATM session: all %d steps succeeded\n", n
    }'
}

if [ -z "$reader" ] && [ $pin_pad -eq 1 ]; then
  session_start_card "$profile" pin-pad
  chosen=$PIN_PAD_READER
  # The scripted person at the pad: the profile's PIN at each prompt.
  "$ROOT/pinpad_reader/pad-person.sh" "$BUILD/cardsim/webatm-cardsim-ctl" "$run/pinpad-keys.sock" \
    "$(sed -n 's/^ *pin *= *\([0-9]*\).*/\1/p' "$profile")" &
  pad_person_pid=$!
  echo "demo: a scripted person types the card's PIN on the emulated PIN pad at each of its prompts"
elif [ -z "$reader" ]; then
  session_start_card "$profile"
  chosen=$EMULATED_READER
else
  chosen=$reader
fi

if [ "$browser" = chromium ]; then PAGE=webatm_atm_async.html; else PAGE=webatm_atm.html; fi
address=$(page_address "$url" "$chosen")
[ $pin_pad -eq 0 ] || address+="&pinEntry=2"
session_windows $gtk "$chosen"
session_card_control
if [ $gtk -eq 0 ]; then
  export WEBATM_PERSON=$DEFAULT_PERSON
  echo "demo: a scripted person does the presence checks: pulls the card at the countdown's" \
    "3rd second, inserts it at the 6th, then moves the pointer and confirms"
fi

values=$run/values
: >"$values"
if [ -n "$reader" ]; then
  [ -t 0 ] || { echo "demo: --reader asks for the card's PIN on a terminal" >&2; exit 2; }
  read -r -s -p "PIN of the card in \"$reader\" (not shown): " pin
  echo
  # A named pipe: the PIN reaches the page without touching the disk.
  rm -f "$values"
  mkfifo -m 600 "$values"
  printf 'pin=%s\n' "$pin" >"$values" &
  writer_pid=$!
  unset pin
fi

transcript=$run/transcript
if [ "$browser" = chromium ]; then
  say "page $address"
  session_run "$transcript" env WEBATM_BROWSER_TEST_CONFIG="$BUILD/tests/browsers/config.json" \
    WEBATM_E2E_READER="$chosen" WEBATM_E2E_CONTROL="${WEBATM_CARDSIM_CONTROL:-}" \
    node "$ROOT/tests/browsers/demo.mjs" "$address"
else
  session_browse "$transcript" "$address" "$ROOT/examples/$PAGE" --values "$values"
fi
writer_pid=""
card_log=""
[ $card_started -eq 0 ] || card_log=$run/card0.log
[ $pin_pad -eq 0 ] || card_log=$run/card2.log
set +e
check_session "$transcript" "$browser_status" "$card_log"
outcome=$?
set -e
exit "$outcome"
