#!/usr/bin/env bash
# Runs a page of one's own the way the demo runs the bank's example page: in
# the browser stand-in against the plug-in built here, or in Chromium or
# Firefox through the extension and the native host built here, with its
# own pcscd and the emulated card, the example bank server, a scripted
# person (or the real GTK windows), and the transcript of every call.
set -euo pipefail

usage() {
  cat <<'END'
usage: scripts/run-page.sh PAGE [--browser stand-in|chromium|firefox] [--visible]
                          [--stay] [--profile FILE] [--person SCRIPT] [--gtk]
                          [--url URL] [--values FILE] [--no-setup]

PAGE (an HTML page, or a JavaScript file whose plug-in object is `plugin`)
runs in the browser stand-in webatm-browser against the plug-in, with a
private pcscd whose virtual reader holds the emulated card, and with the
example bank server (examples/bank_server.sh) answering the page's requests.
With --browser chromium or firefox the page runs in that browser instead
(headless), through the extension and the native host of this build: the
page's folder is the bank's site under https://<allowed host>/atm/ (the
page library under /pagelib/), with a test certificate.
Standard output is the transcript: every call with its result and uiSW12 and
their meanings, every property read and written, every server request, and
what the page writes into its elements ("[#id] text"). Exit status: 0 when
the page ran without an uncaught error, 1 after one (or a click that could
not be made), 2 when the page could not be run.

  --browser NAME  stand-in (default), chromium or firefox
  --visible       with chromium or firefox: a browser window on the display
                  instead of a headless browser (implies --stay)
  --stay          with chromium or firefox: the browser stays open once the
                  page is idle, until it is closed or Ctrl-C
  --profile FILE  the emulated card (default cardsim/profiles/default.card,
                  PIN 123456; wrong-pin.card has another PIN)
  --person SCRIPT what the person does, items separated by ';':
                    click=ID,ID...   clicks the page's own elements by id, in
                                     order, each once the page is idle
                    countdown=pull@3,insert@6   pulls and inserts the card
                                     during the countdown window
                    confirm=move,confirm        moves, then confirms
                    pin=123456                  typed in the PIN window
                  (default: countdown=pull@3,insert@6;confirm=move,confirm)
                  In chromium and firefox the page's clicks come once the
                  page is idle (no call of the card service waiting, nothing
                  new for a second), and the run ends once it is idle after
                  them.
  --gtk           the real GTK windows: you do the presence checks (needs a
                  display); the click items of --person still click the page
  --url URL       the page address the plug-in's site check sees (default
                  https://<allowed host>/atm/<the page's file name>); another
                  host shows the refusal, 1016
  --values FILE   ID=VALUE lines: initial values of the page's elements (a
                  PIN for an input, for example pin=123456)
  --no-setup      use the build as it is: no package check, configure or build
  --help          this text

The card can be pulled, put back or replaced by another at any moment, in
every mode, from another terminal: the commands are printed at the start
  build/cardsim/webatm-cardsim-ctl SOCKET pull
  build/cardsim/webatm-cardsim-ctl SOCKET insert [PROFILE]

Environment: WEBATM_BUILD_DIR (default build), WEBATM_DEMO_KEEP=1 keeps the
run's folder (pcscd and card logs, transcript) also after a success.
END
}

readonly ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly SESSION_NAME=run-page

page="" profile="$ROOT/cardsim/profiles/default.card" person="" person_given=0 gtk=0 url="" values="" setup=1
browser=stand-in visible=0 stay=0
original_args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --browser) [ $# -ge 2 ] || { usage >&2; exit 2; }; browser=$2; shift 2 ;;
    --visible) visible=1; stay=1; shift ;;
    --stay) stay=1; shift ;;
    --profile) [ $# -ge 2 ] || { usage >&2; exit 2; }; profile=$2; shift 2 ;;
    --person) [ $# -ge 2 ] || { usage >&2; exit 2; }; person=$2; person_given=1; shift 2 ;;
    --gtk) gtk=1; shift ;;
    --url) [ $# -ge 2 ] || { usage >&2; exit 2; }; url=$2; shift 2 ;;
    --values) [ $# -ge 2 ] || { usage >&2; exit 2; }; values=$2; shift 2 ;;
    --no-setup) setup=0; shift ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "run-page: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) [ -z "$page" ] || { usage >&2; exit 2; }; page=$1; shift ;;
  esac
done
[ -n "$page" ] || { usage >&2; exit 2; }
case $browser in
  stand-in|chromium|firefox) ;;
  *) echo "run-page: --browser is stand-in, chromium or firefox, not $browser" >&2; exit 2 ;;
esac
if [ "$browser" = stand-in ] && [ $((visible + stay)) -gt 0 ]; then
  echo "run-page: --visible and --stay are for --browser chromium or firefox" >&2; exit 2
fi
[ -f "$page" ] || { echo "run-page: no page at $page" >&2; exit 2; }
[ -f "$profile" ] || { echo "run-page: no profile at $profile" >&2; exit 2; }
[ -z "$values" ] || [ -r "$values" ] || { echo "run-page: cannot read $values" >&2; exit 2; }
page=$(realpath "$page")
profile=$(realpath "$profile")
[ -z "$values" ] || values=$(realpath "$values")

# shellcheck source=lib/page-session.sh
. "$ROOT/scripts/lib/page-session.sh"
# In the real windows you are the person; the script's clicks on the page
# still happen.
[ $person_given -eq 1 ] || [ $gtk -eq 1 ] || person=$DEFAULT_PERSON
if [ "$browser" = stand-in ]; then
  session_configure $setup
  session_require "${SESSION_PROGRAMS[@]}" "${STAND_IN_PROGRAMS[@]}"
else
  session_configure_browsers $setup
fi
session_isolate "$0"
[ $gtk -eq 0 ] || session_need_display "--gtk"
[ $visible -eq 0 ] || session_need_display "--visible"
session_begin

session_start_card "$profile"
session_windows $gtk "$EMULATED_READER"
session_card_control
[ -n "$url" ] || url="https://$(allowed_host)/atm/$(basename "$page")"
if [ "$browser" = stand-in ]; then
  options=(--person "$person")
  [ -z "$values" ] || options+=(--values "$values")
  session_browse "$run/transcript" "$url" "$page" "${options[@]}"
else
  # The page's clicks go to the browser's driver, the windows' items to
  # the native host's person.
  options=(--family "$browser" --folder "$(dirname "$page")")
  windows_person=""
  IFS=';' read -r -a items <<<"$person"
  for item in "${items[@]}"; do
    case $item in
      click=*) options+=(--click "${item#click=}") ;;
      ?*) windows_person+="${windows_person:+;}$item" ;;
    esac
  done
  [ $gtk -eq 1 ] || export WEBATM_PERSON=$windows_person
  [ -z "$values" ] || options+=(--values "$values")
  [ $visible -eq 0 ] || options+=(--visible)
  [ $stay -eq 0 ] || options+=(--stay)
  say "page $url in $browser"
  session_run "$run/transcript" env WEBATM_BROWSER_TEST_CONFIG="$BUILD/tests/browsers/config.json" \
    WEBATM_E2E_READER="$EMULATED_READER" WEBATM_E2E_CONTROL="$WEBATM_CARDSIM_CONTROL" \
    node "$ROOT/tests/browsers/run_page.mjs" "${options[@]}" "$url"
fi
outcome=$browser_status
exit "$outcome"
