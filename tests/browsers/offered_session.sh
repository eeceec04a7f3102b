#!/usr/bin/env bash
# Unpacks the two Release packages customer_packages.sh made (in OUT, of the
# versions OLD and NEW) into throw-away roots and runs offered.test.mjs in three stages with one
# browser profile: the package installed, upgraded, removed. Each stage runs
# in a private mount namespace where the package's folders lie over the
# system's (an overlay of the package's files on the system's folder: the
# offer folder in /usr/lib/chromium, the host's manifest in
# /etc/chromium, the host and the .crx in /usr/lib/mozilla), on a private X
# server. Nothing outside the namespace sees them. Then Firefox, where the
# package's postinst has entered the add-on in Firefox's policies in the
# namespace's /etc (an overlay with a throw-away upper layer).
#   offered_session.sh OUT OLD NEW SHOTS
set -euo pipefail
out=$1 old=$2 new=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then echo "skipped: a private mount namespace needs root"; exit 77; fi
. "$out/settings.env"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$out/$old"/webatm_"$old"_*.deb "$work/older"
dpkg-deb -e "$out/$old"/webatm_"$old"_*.deb "$work/older-control"
dpkg-deb -x "$out/$new"/webatm_"$new"_*.deb "$work/newer"
mkdir -p "$work/profile" "$shots"

stage() {
  local name=$1 root=$2 version=$3 family=${4:-chromium}
  echo "== $name"
  WEBATM_OFFER_STAGE=$name WEBATM_OFFER_PROFILE=$work/profile WEBATM_OFFER_ID=$CHROMIUM_ID \
  WEBATM_OFFER_SHOTS=$shots WEBATM_OFFER_VERSION=$version WEBATM_OFFER_HOST=$ALLOW_HOST WEBATM_OFFER_BANK=$BANK \
  WEBATM_BROWSER_FAMILY=$family \
  unshare -m --propagation private bash -c '
    set -e
    root=$1 work=$2; shift 2
    if [ "$WEBATM_BROWSER_FAMILY" = firefox ]; then
      # The writable layer on a tmpfs: overlayfs takes no upper layer on another overlay.
      mkdir -p "$work/etc-layer" && mount -t tmpfs tmpfs "$work/etc-layer"
      mkdir "$work/etc-layer/upper" "$work/etc-layer/scratch"
      mount -t overlay overlay -o "lowerdir=/etc,upperdir=$work/etc-layer/upper,workdir=$work/etc-layer/scratch" /etc
      "$work/older-control/postinst" configure
    fi
    if [ -n "$root" ]; then
      for dir in /usr/lib/chromium /etc/chromium /usr/lib/mozilla; do
        mount -t overlay overlay -o "lowerdir=$root$dir:$dir" "$dir"
      done
    fi
    exec "$@"' stage "$root" "$work" "$here/../ui/run_under_xvfb.sh" node "$here/run.mjs" "$here/offered.test.mjs"
}
stage installed "$work/older" "$old"
stage upgraded "$work/newer" "$new"
stage removed "" ""
stage firefox "$work/older" "$old" firefox
