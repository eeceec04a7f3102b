#!/usr/bin/env bash
# Unpacks the Release packages release_package.sh made (OUT/v1, OUT/v2)
# into throw-away roots and runs offered.test.mjs in three stages with one
# browser profile: the package installed, upgraded, removed. Each stage runs
# in a private mount namespace where the package's folders lie over the
# system's (an overlay of the package's files on the system's folder: the
# offer folder in /usr/lib/chromium, the host's manifest in
# /etc/chromium, the host and the .crx in /usr/lib/mozilla), on a private X
# server. Nothing outside the namespace sees them.
#   offered_session.sh OUT SHOTS
set -euo pipefail
out=$1 shots=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then echo "skipped: a private mount namespace needs root"; exit 77; fi
. "$out/settings.env"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for version in v1 v2; do dpkg-deb -x "$out"/$version/webatm_*.deb "$work/$version"; done
mkdir -p "$work/profile" "$shots"

stage() {
  local name=$1 root=$2 version=$3
  echo "== $name"
  WEBATM_OFFER_STAGE=$name WEBATM_OFFER_PROFILE=$work/profile WEBATM_OFFER_ID=$CHROMIUM_ID \
  WEBATM_OFFER_SHOTS=$shots WEBATM_OFFER_VERSION=$version WEBATM_OFFER_HOST=$ALLOW_HOST WEBATM_OFFER_BANK=$BANK \
  unshare -m --propagation private bash -c '
    set -e
    root=$1; shift
    if [ -n "$root" ]; then
      for dir in /usr/lib/chromium /etc/chromium /usr/lib/mozilla; do
        mount -t overlay overlay -o "lowerdir=$root$dir:$dir" "$dir"
      done
    fi
    exec "$@"' stage "$root" "$here/../ui/run_under_xvfb.sh" node "$here/run.mjs" "$here/offered.test.mjs"
}
stage installed "$work/v1" 1.0.0
stage upgraded "$work/v2" 1.0.1
stage removed "" ""
