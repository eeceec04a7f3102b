#!/usr/bin/env bash
# The support trace of a whole demo session in Chromium (extension and
# native host): asked for from the command line, it holds every exchange the
# emulated card saw, in order, the host's requests and answers and the
# windows; and no PIN, PIN block or key in any form the code uses.
#   traced_demo.sh DEMO HOST PIN MAC_KEY
set -uo pipefail
demo=$1 host=$2 pin=$3 key=$4
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
  echo "skipped: the demo's private pcscd needs root and unshare"
  exit 77
fi
state=$(mktemp -d)
out=$state/demo.out
kept=""
trap 'rm -rf "$state"; [ $failures -gt 0 ] || case $kept in "$WEBATM_BUILD_DIR"/demo.*) rm -rf "$kept" ;; esac' EXIT
failures=0
complain() { echo "FAIL: $*"; failures=$((failures + 1)); }
export XDG_STATE_HOME=$state/state
traces=$XDG_STATE_HOME/webatm/traces

"$host" --trace-next-session || complain "--trace-next-session failed"
[ -e "$traces/next-session" ] || complain "no wish for the next session in $traces"
env -u WEBATM_ISOLATED WEBATM_DEMO_KEEP=1 WEBATM_CARDSIM_TRACE=1 \
  "$demo" --no-setup --browser chromium >"$out" 2>&1 </dev/null
status=$?
kept=$(sed -n 's/^[a-z-]*: logs and transcript kept in //p' "$out")
[ $status -eq 0 ] || complain "the demo ended with $status"
grep -q "^web ATM session: all 12 steps succeeded$" "$out" || complain "the session did not succeed"

mapfile -t files < <(find "$traces" -name 'trace-*.log')
[ ${#files[@]} -eq 1 ] || complain "${#files[@]} trace files in $traces, expected one"
trace=${files[0]:-/nonexistent}
[ ! -e "$traces/next-session" ] || complain "the wish was not taken by the session"
[ "$(stat -c %a "$traces")" = 700 ] || complain "the trace folder has mode $(stat -c %a "$traces")"
[ "$(stat -c %a "$trace")" = 600 ] || complain "the trace has mode $(stat -c %a "$trace")"

# Every exchange the card saw, in order, as the trace has it: the card's
# "> command" and "< response" lines against the trace's card lines; the
# card writes a PIN command's header and length, the trace masks the rest.
card_log=$kept/card0.log
[ -f "$card_log" ] || complain "no card log in '$kept'"
sed -n 's/^webatm-cardsim: \([<>] \)/\1/p' "$card_log" |
  awk '/^> /{c=$2; if ($3 == "<PIN") c=c "*"} /^< /{print c " -> " $2}' >"$state/card.seen"
sed -n 's/^[0-9:.]* card \{4\}\([0-9A-F*]*\) -> \([0-9A-F]*\) status 0x00000000$/\1 -> \2/p' "$trace" |
  sed -E 's/\*+ ->/* ->/' >"$state/trace.seen"
[ -s "$state/card.seen" ] || complain "the card saw no command"
diff "$state/card.seen" "$state/trace.seen" >"$state/diff" || { complain "the trace's exchanges differ from the card's:"; cat "$state/diff"; }
grep -q "^[0-9:.]* card *0020001008\*\{16\} -> 9000" "$trace" || complain "no masked VERIFY in the trace"

# The host's requests and answers and the windows.
for pattern in '"type":"hello"' '"method":"VerifyPIN"' '"method":"FiscCardTransfer"' '"name":"baBuf","value":"\*{16}"' \
               '"Pin":"\*{16}"' \
               '^[0-9:.]* window  DetectDlg result 2000$' '^[0-9:.]* window  ConfirmDlg result 1$'; do
  grep -Eq -- "$pattern" "$trace" || complain "no line of the trace matches $pattern"
done

# No PIN, PIN block or key, in the forms the code holds them: the PIN as
# text (a number of its own: the page's accounts hold its digits), the PIN
# block and its digits as hex with the fill, the key as text and as the hex
# of its bytes; either case.
pin_block=$(printf '%s' "$pin" | awk '{ s = $0; while (length(s) < 16) s = s "F"; print s }')
ascii_hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
if grep -qP -- "(?<![0-9])$pin(?![0-9])" "$trace"; then complain "the trace holds the PIN $pin"; fi
for secret in "$pin_block" "${pin}F" "$key" "$(ascii_hex "$key")"; do
  if grep -qiF -- "$secret" "$trace"; then complain "the trace holds a secret in the form $secret"; fi
done

if [ $failures -gt 0 ]; then
  echo "---- trace"; cat "$trace"; echo "---- demo output"; tail -40 "$out"
  exit 1
fi
echo "trace of $(wc -l <"$state/trace.seen") exchanges, $(wc -l <"$trace") lines: no secret in it"
