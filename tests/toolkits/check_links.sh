#!/usr/bin/env bash
# What each library needs (readelf -d): the plug-in no toolkit library at all,
# the GTK2 module GTK2 and not GTK3, the GTK3 module GTK3 and not GTK2.
#   check_links.sh PLUGIN GTK2_MODULE GTK3_MODULE
set -euo pipefail
status=0
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
expect() {
  local library=$1 present=$2 absent=$3 list
  list=$(needed "$library")
  if [ -n "$present" ] && ! grep -Eq "$present" <<<"$list"; then
    echo "FAIL: $(basename "$library") does not need $present"; status=1
  fi
  if grep -Eq "$absent" <<<"$list"; then
    echo "FAIL: $(basename "$library") needs $(grep -E "$absent" <<<"$list" | tr '\n' ' ')"; status=1
  fi
  echo "$(basename "$library"): $(tr '\n' ' ' <<<"$list")"
}
expect "$1" "" 'libgtk|libgdk'
expect "$2" '^libgtk-x11-2\.0\.so' 'libgtk-3|libgdk-3'
expect "$3" '^libgtk-3\.so' 'libgtk-x11-2\.0|libgdk-x11-2\.0'
exit $status
