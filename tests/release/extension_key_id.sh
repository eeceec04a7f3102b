#!/usr/bin/env bash
# The Chromium extension's id follows from its key: the command gives the
# development key's id, and the configure step refuses a key of another id
# than WEBATM_CHROMIUM_EXTENSION_ID, naming the key's own.
#   extension_key_id.sh SOURCE WORK_DIR
set -euo pipefail
source=$1 work=$2
dev() { sed -n "s/^set(WEBATM_DEV_$1 \"\(.*\)\")$/\1/p" "$source/cmake/DevelopmentSettings.cmake"; }
key=$(dev CHROMIUM_EXTENSION_KEY) id=$(dev CHROMIUM_EXTENSION_ID)
failures=0
complain() { echo "FAIL: $*"; failures=$((failures + 1)); }
derived=$("$source/scripts/chromium-extension-id.sh" "$key")
[ "$derived" = "$id" ] && echo "ok: the development key gives the id $id" ||
  complain "the development key gives $derived, not $id"
"$source/scripts/chromium-extension-id.sh" "not base64!" 2>/dev/null && complain "a text that is no key gave an id"
rm -rf "$work"
if cmake -S "$source" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWEBATM_BUILD_BENCHMARKS=OFF \
     -DWEBATM_CHROMIUM_EXTENSION_KEY="$key" -DWEBATM_CHROMIUM_EXTENSION_ID=abcdefghijklmnopabcdefghijklmnop \
     >"$work.log" 2>&1; then
  complain "a key of another id configured"
elif ! tr -s ' \n' '  ' <"$work.log" | grep -qF "gives the unpacked Chromium extension the id $id"; then
  complain "a key of another id was refused without naming its id:"; cat "$work.log"
else
  echo "ok: a key of another id than WEBATM_CHROMIUM_EXTENSION_ID is refused, its id named"
fi
rm -rf "$work" "$work.log"
[ $failures -eq 0 ]
