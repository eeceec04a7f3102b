#!/usr/bin/env bash
# Checks what the two Release packages of customer_packages.sh offer the
# browsers:
#   - the older offers Chromium, Google Chrome and Microsoft Edge the .crx at
#     its version; the newer (store addresses set) offers Chromium the .crx
#     of its version and Chrome and Edge their stores;
#   - the .crx verifies and has the id setting's id (check_crx.mjs);
#   - no private key is in the package (no PEM or DER of the test key, no
#     "PRIVATE KEY" anywhere);
#   - Firefox: the signed add-on is in the package, Depends has jq, and the
#     maintainer scripts enter it in Firefox's policies without losing what
#     the file held and take it out again (in a private mount namespace
#     over an overlay of /etc; as root only).
#   check_offer.sh WORK_DIR OLD_VERSION NEW_VERSION
set -euo pipefail
out=$1 old=$2 new=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$out/settings.env"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
complain() { echo "FAIL: $*"; failures=$((failures + 1)); }
crx=/usr/lib/mozilla/webatm/extension/webatm-extension-chromium.crx
dpkg-deb -x "$out/$old"/webatm_"$old"_*.deb "$work/older"
dpkg-deb -e "$out/$old"/webatm_"$old"_*.deb "$work/older-control"
dpkg-deb -x "$out/$new"/webatm_"$new"_*.deb "$work/newer"
offer() { jq -c . "$work/$1$2/$CHROMIUM_ID.json" 2>/dev/null || echo "(none)"; }
expect() {
  local version=$1 dir=$2 want=$3 got
  got=$(offer "$version" "$dir")
  [ "$got" = "$want" ] || complain "$version $dir/$CHROMIUM_ID.json is $got, not $want"
}
crx_offer() { echo "{\"external_crx\":\"$crx\",\"external_version\":\"$1\"}"; }
for dir in /usr/lib/chromium/extensions /usr/share/google-chrome/extensions /usr/share/microsoft-edge/extensions; do
  expect older $dir "$(crx_offer "$old")"
done
expect newer /usr/lib/chromium/extensions "$(crx_offer "$new")"
expect newer /usr/share/google-chrome/extensions '{"external_update_url":"https://chrome-store.example/update"}'
expect newer /usr/share/microsoft-edge/extensions '{"external_update_url":"https://edge-store.example/update"}'
for version in older newer; do
  node "$here/check_crx.mjs" "$work/$version$crx" "$CHROMIUM_ID" || failures=$((failures + 1))
done

# No private key: neither its PEM lines nor its DER, nor any PEM private key.
key=$out/keys/extension-key.pem
openssl pkey -in "$key" -outform DER -out "$work/key.der"
grep -v -- '-----' "$key" >"$work/key-lines"
for version in older newer; do
  if grep -rlF -e 'PRIVATE KEY' -f "$work/key-lines" "$work/$version" "$work/older-control"; then
    complain "$version holds a private key (the files above)"
  fi
  if find "$work/$version" -type f -exec node -e '
      const fs = require("fs"); const der = fs.readFileSync(process.argv[1]);
      process.exit(process.argv.slice(2).some((f) => fs.readFileSync(f).includes(der)) ? 0 : 1)' "$work/key.der" {} + ; then
    complain "$version holds the private key's DER"
  fi
done

[ -f "$work/older/usr/lib/mozilla/webatm/extension/webatm-extension-firefox-signed.xpi" ] ||
  complain "the package lacks the signed Firefox add-on"
grep -q '\bjq\b' <<<"$(dpkg-deb -f "$out/$old"/webatm_"$old"_*.deb Depends)" || complain "Depends lacks jq"

if [ "$(id -u)" -eq 0 ]; then
  # The scripts in a private /etc: a policies file another owner keeps, then none.
  cat >"$work/others.json" <<'END'
{"policies": {"DisableTelemetry": true, "ExtensionSettings": {"other@example": {"installation_mode": "blocked"}}}}
END
  result=$(unshare -m --propagation private bash -c '
    set -e
    work=$1 id=$2
    # The writable layer on a tmpfs of its own: overlayfs takes no upper
    # layer on another overlay (the root of a container).
    mkdir -p "$work/layer" && mount -t tmpfs tmpfs "$work/layer" && mkdir "$work/layer/upper" "$work/layer/scratch"
    mount -t overlay overlay -o "lowerdir=/etc,upperdir=$work/layer/upper,workdir=$work/layer/scratch" /etc
    policies=/etc/firefox/policies/policies.json
    rm -rf /etc/firefox
    mkdir -p /etc/firefox/policies
    cp "$work/others.json" $policies
    "$work/older-control/postinst" configure
    echo "merged: $(jq -c ".policies.ExtensionSettings[\"$id\"]" $policies) $(jq -c "del(.policies.ExtensionSettings[\"$id\"])" $policies)"
    "$work/older-control/prerm" remove
    echo "removed: $(jq -c . $policies)"
    rm -rf /etc/firefox
    "$work/older-control/postinst" configure
    "$work/older-control/prerm" remove
    echo "alone: $(ls /etc/firefox 2>&1 | head -1)"' check "$work" "$FIREFOX_ID")
  others=$(jq -c . "$work/others.json")
  entry='{"installation_mode":"normal_installed","install_url":"file:///usr/lib/mozilla/webatm/extension/webatm-extension-firefox-signed.xpi"}'
  grep -qxF "merged: $entry $others" <<<"$result" || complain "postinst did not merge our entry alone: $result"
  grep -qxF "removed: $others" <<<"$result" || complain "prerm did not give back the other owner's file: $result"
  grep -q "^alone: ls: cannot access" <<<"$result" || complain "prerm left the policies file it made: $result"
else
  echo "skipped: the maintainer scripts' Firefox policy (a private mount namespace needs root)"
fi
[ $failures -eq 0 ] || exit 1
echo "the packages offer the extension to Chromium, Google Chrome, Microsoft Edge and Firefox; no private key inside"
