#!/usr/bin/env bash
# Checks a Debian package of ours: it holds the plug-in, the native host,
# the manifests for every browser, the extension and the page library's
# npm package, it declares its
# dependencies, it and its changelog and extension carry VERSION, and
# lintian reports no error on it.
#   check_package.sh DEB WORK_DIR NATIVE_HOST_NAME VERSION
set -euo pipefail
deb=$1 work=$2 name=$3 version=$4
mkdir -p "$work"
failures=0
complain() { echo "FAIL: $*"; failures=$((failures + 1)); }
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/lib/mozilla/plugins/libnpwebatm.so ./usr/lib/mozilla/webatm/webatm-host \
            ./etc/chromium/native-messaging-hosts/"$name".json \
            ./usr/lib/mozilla/native-messaging-hosts/"$name".json \
            ./usr/lib/mozilla/webatm/native-messaging-hosts/"$name".json \
            ./usr/lib/mozilla/webatm/extension/chromium/manifest.json \
            ./usr/lib/mozilla/webatm/extension/firefox/manifest.json \
            ./usr/lib/mozilla/webatm/extension/webatm-extension-chromium.zip \
            ./usr/lib/mozilla/webatm/extension/webatm-extension-firefox.xpi \
            ./usr/lib/mozilla/webatm/pagelib/package.json ./usr/lib/mozilla/webatm/pagelib/webatm.js \
            ./usr/lib/mozilla/webatm/pagelib/webatm.d.ts ./usr/lib/mozilla/webatm/pagelib/webatm-pagelib-"$version".tgz \
            ./usr/share/doc/webatm/copyright ./usr/share/doc/webatm/changelog.gz; do
  grep -qxF "$file" <<<"$contents" || complain "the package lacks $file"
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in pcscd fonts-wqy-microhei libpcsclite1; do
  grep -q "\b$package\b" <<<"$depends" || complain "Depends lacks $package: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || complain "the package's version is $(dpkg-deb -f "$deb" Version), not $version"
packaged() { dpkg-deb --fsys-tarfile "$deb" | tar -xO "$1"; }
entry=$(packaged ./usr/share/doc/webatm/changelog.gz | gunzip | head -1)
[ "$entry" = "webatm ($version) unstable; urgency=medium" ] || complain "the changelog's entry is: $entry"
for family in chromium firefox; do
  grep -q "\"version\" : \"$version\"" <(packaged ./usr/lib/mozilla/webatm/extension/$family/manifest.json) ||
    complain "the $family extension's manifest does not give version $version"
done
grep -q "\"version\": \"$version\"" <(packaged ./usr/lib/mozilla/webatm/pagelib/package.json) ||
  complain "the page library's package.json does not give version $version"
grep -qxF "export const VERSION = '$version';" <(packaged ./usr/lib/mozilla/webatm/pagelib/webatm.js) ||
  complain "the page library's VERSION is not $version"
lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || true
if grep -q '^E: ' "$work/lintian.log"; then complain "lintian reports errors:"; grep '^E: ' "$work/lintian.log"; fi
[ $failures -eq 0 ] || exit 1
echo "$(basename "$deb"): complete, dependencies declared, version $version, lintian: $(grep -c '^[EW]: ' "$work/lintian.log" || true) errors or warnings"
