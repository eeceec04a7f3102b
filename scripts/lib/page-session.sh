# The parts of a page session that scripts/demo.sh and scripts/run-page.sh
# share: the build, a private pcscd with the emulated card, the browser
# stand-in run with its transcript shown as it grows, and the clean-up.
# Sourced, after setting SESSION_NAME (the name in messages), ROOT and
# original_args (the script's arguments, for the re-run in a namespace).

readonly EMULATED_READER="Virtual PCD 00 00"
readonly PIN_PAD_READER="Emulated PIN pad 00 00"
# The scripted person of the plug-in's windows: pulls the card at the
# countdown's 3rd second, inserts it at the 6th, then moves the pointer and
# confirms.
readonly DEFAULT_PERSON="countdown=pull@3,insert@6;confirm=move,confirm"
readonly SESSION_TARGETS=(webatm_plugin webatm-browser webatm-bank webatm-cardsim webatm-cardsim-ctl
                          webatm-pcsc-wait)

BUILD=${WEBATM_BUILD_DIR:-build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
readonly BUILD

say() { echo "$SESSION_NAME: $*"; }
complain() { echo "$SESSION_NAME: $*" >&2; }

# Packages, configure and build of the targets, unless told to use the
# build as it is (setup 0).
#   session_configure SETUP [TARGET...]   (default: the stand-in's session)
session_configure() {
  local setup=$1
  shift
  local targets=("$@")
  [ ${#targets[@]} -gt 0 ] || targets=("${SESSION_TARGETS[@]}")
  if [ "$setup" -eq 1 ]; then
    "$ROOT/scripts/deps.sh"
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build "$BUILD" --target "${targets[@]}"
  fi
}

# Fails unless the build has each of these files.
session_require() {
  local program
  for program in "$@"; do
    [ -e "$BUILD/$program" ] || { complain "$BUILD/$program is missing; run without --no-setup"; exit 2; }
  done
}
readonly SESSION_PROGRAMS=(bank/webatm-bank cardsim/webatm-cardsim cardsim/webatm-cardsim-ctl
                           tests/cardsim/webatm-pcsc-wait)
readonly STAND_IN_PROGRAMS=(plugin/libnpwebatm.so browser/webatm-browser)

# The real browsers' session: the native host, the extension, the test
# configuration and the npm packages of tests/browsers (puppeteer-core).
readonly BROWSER_TARGETS=(webatm-host webatm_extension webatm-bank webatm-cardsim webatm-cardsim-ctl
                          webatm-pcsc-wait ifdwebatmpinpad)
readonly NPM_PROJECT=$ROOT/tests/browsers
session_configure_browsers() {
  local setup=$1
  session_configure "$setup" "${BROWSER_TARGETS[@]}"
  if [ "$setup" -eq 1 ]; then
    [ -d "$NPM_PROJECT/node_modules/puppeteer-core" ] ||
      npm ci --prefix "$NPM_PROJECT" --no-audit --no-fund --loglevel=error
  fi
  session_require host/webatm-host extension/chromium/manifest.json tests/browsers/config.json \
    "${SESSION_PROGRAMS[@]}"
  [ -d "$NPM_PROJECT/node_modules/puppeteer-core" ] ||
    { complain "the npm packages are missing: npm ci --prefix $NPM_PROJECT"; exit 2; }
}

# The emulated card gets a pcscd of its own: as root in a private /run/pcscd
# and loopback (scripts/isolated.sh), so no other pcscd or test shares it.
# Runs the calling script again in there.
session_isolate() {
  local script=$1
  if [ "$(id -u)" -eq 0 ] && [ -z "${WEBATM_ISOLATED:-}" ]; then
    exec "$ROOT/scripts/isolated.sh" "$script" --no-setup "${original_args[@]}"
  fi
}

session_need_display() {
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    complain "$1 needs a display (DISPLAY or WAYLAND_DISPLAY) for the windows"
    exit 2
  fi
}

allowed_host() {
  sed -n 's/.*kAllowURL\[\] = "\(.*\)";/\1/p' "$BUILD/generated/webatm/settings.h"
}

# The run's folder and the clean-up when the script ends: the card service
# stopped, the folder removed after a success (kept with WEBATM_DEMO_KEEP=1
# or after a failure). The script sets outcome to its exit status.
session_begin() {
  run=$(mktemp -d "$BUILD/$SESSION_NAME.XXXXXX")
  harness="$ROOT/tests/e2e/harness/pcscd-harness.sh"
  card_started=0 browser_pid="" writer_pid="" tail_pid="" pad_person_pid="" outcome=2
  trap 'session_end' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

session_end() {
  trap - EXIT INT TERM
  local pid
  for pid in $browser_pid $writer_pid $tail_pid $pad_person_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ $card_started -eq 1 ]; then "$harness" stop --dir "$run" >/dev/null || true; fi
  if [ "$outcome" -eq 0 ] && [ -z "${WEBATM_DEMO_KEEP:-}" ]; then
    rm -rf "$run"
  else
    say "logs and transcript kept in $run"
  fi
}

# A private pcscd with the virtual reader and the emulated card of the
# profile; the card's control socket in WEBATM_CARDSIM_CONTROL. With
# "pin-pad", the emulated PIN-pad reader too, and the card is in it.
session_start_card() {
  local profile=$1 pad=${2:-} hint="" extra=()
  [ -z "$pad" ] || extra=(--pinpad "$BUILD/pinpad_reader/libifdwebatmpinpad.so")
  [ "$(id -u)" -eq 0 ] || hint=" (pcscd with the virtual reader needs root: run it with sudo)"
  say "starting a private pcscd with the virtual reader and the emulated card ($(basename "$profile"))"
  card_started=1
  "$harness" start --dir "$run" --cardsim "$BUILD/cardsim/webatm-cardsim" \
    --wait-tool "$BUILD/tests/cardsim/webatm-pcsc-wait" --profile "$profile" "${extra[@]}" >"$run/harness.out" 2>&1 ||
    { cat "$run/harness.out" >&2
      complain "the card service did not start$hint"; exit 2; }
  export WEBATM_CARDSIM_CONTROL=$run/card0.sock
  [ -z "$pad" ] || export WEBATM_CARDSIM_CONTROL=$run/card2.sock
}

# The windows: the real GTK ones (the person is you), or the headless
# backend with a scripted person.
session_windows() {
  local gtk=$1 reader=$2
  export WEBATM_BANK=$BUILD/bank/webatm-bank
  if [ "$gtk" -eq 1 ]; then
    export WEBATM_TOOLKIT=gtk
    unset WEBATM_PERSON
    say "you do the presence checks of a transfer or a purchase: when the countdown window shows,"
    echo "      pull the card out of \"$reader\" and put it back; then click the button showing 確認."
  else
    export WEBATM_TOOLKIT=headless
  fi
}

# How to pull the emulated card, put it back or put in another, at any
# moment of the session, from another terminal.
session_card_control() {
  [ $card_started -eq 1 ] || return 0
  say "the emulated card, at any moment, from another terminal:"
  echo "        $BUILD/cardsim/webatm-cardsim-ctl $WEBATM_CARDSIM_CONTROL pull"
  echo "        $BUILD/cardsim/webatm-cardsim-ctl $WEBATM_CARDSIM_CONTROL insert            (the same card)"
  echo "        $BUILD/cardsim/webatm-cardsim-ctl $WEBATM_CARDSIM_CONTROL insert PROFILE    (another card, e.g. $ROOT/cardsim/profiles/other.card)"
}

# Runs the command with its output into the transcript, shown as it grows;
# sets browser_status.   session_run TRANSCRIPT COMMAND...
session_run() {
  local transcript=$1
  shift
  : >"$transcript"  # there before tail looks, however the two are scheduled
  set +e
  "$@" >"$transcript" 2>&1 </dev/null &
  browser_pid=$!
  # Shown as it grows; both run in the background, so a signal to the
  # script is taken at once (a foreground child would delay its trap).
  tail -n +1 -f --pid="$browser_pid" "$transcript" &
  tail_pid=$!
  wait "$browser_pid"
  browser_status=$?
  wait "$tail_pid"
  browser_pid="" tail_pid=""
  set -e
}

# webatm-browser with the example bank server and the transcript.
#   session_browse TRANSCRIPT URL PAGE [webatm-browser option...]
session_browse() {
  local transcript=$1 address=$2 page=$3
  shift 3
  say "page $address"
  session_run "$transcript" "$BUILD/browser/webatm-browser" --transcript --plugin "$BUILD/plugin/libnpwebatm.so" \
    --url "$address" --server "$ROOT/examples/bank_server.sh" "$@" "$page"
}
