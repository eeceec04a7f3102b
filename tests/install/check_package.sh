#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it: it holds the plug-in,
# the native host, the manifests for every browser and the extension, it
# declares its dependencies, and lintian reports no error on it.
#   check_package.sh BUILD_DIR WORK_DIR NATIVE_HOST_NAME
set -euo pipefail
build=$1 work=$2 name=$3
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >cpack.log 2>&1) ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/webatm_*.deb)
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
            ./usr/share/doc/webatm/copyright; do
  grep -qxF "$file" <<<"$contents" || complain "the package lacks $file"
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in pcscd fonts-wqy-microhei libpcsclite1; do
  grep -q "\b$package\b" <<<"$depends" || complain "Depends lacks $package: $depends"
done
lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || true
if grep -q '^E: ' "$work/lintian.log"; then complain "lintian reports errors:"; grep '^E: ' "$work/lintian.log"; fi
[ $failures -eq 0 ] || exit 1
echo "$(basename "$deb"): complete, dependencies declared, lintian: $(grep -c '^[EW]: ' "$work/lintian.log" || true) errors or warnings"
