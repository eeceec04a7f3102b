#!/usr/bin/env bash
# Runs a page of a document as it stands: the first ```html block under the
# heading "## HEADING" of DOC is written, unedited, to WORK/PAGE_NAME, and
# the page session test (tests/demo/run_demo.sh) runs it:
#   doc_page.sh DOC HEADING WORK PAGE_NAME EXIT [SESSION ARGUMENT...] [--expect ...] [--absent ...]
set -euo pipefail
doc=$1 heading=$2 work=$3 name=$4
shift 4
mkdir -p "$work"
page=$work/$name
awk -v heading="## $heading" '
  $0 == heading { inside = 1; next }
  inside && /^## / { exit }
  inside && /^```html/ { copying = 1; next }
  copying && /^```/ { exit }
  copying' "$doc" >"$page"
[ -s "$page" ] || { echo "no html page under \"## $heading\" in $doc"; exit 1; }
# A page on the page library finds it beside itself, as the reference says.
cp "$(dirname "$0")/../../pagelib/webatm.js" "$work/"
expected_exit=$1
shift
exec "$(dirname "$0")/../demo/run_demo.sh" "$expected_exit" "$page" "$@"
