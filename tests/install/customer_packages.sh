#!/usr/bin/env bash
# Makes two packages as a bank makes them, the second a rebuild with a higher
# WEBATM_VERSION: a Release build with the bank's settings (test values,
# none of them the development ones) in WORK_DIR/build, packaged with cpack
# into WORK_DIR/OLD_VERSION and WORK_DIR/NEW_VERSION. The newer one is
# checked (check_package.sh). The extension key is made here with openssl
# (WORK_DIR/keys/extension-key.pem; the id follows from it), the build's own
# Firefox add-on stands in for the bank's signed one, and the newer package
# offers Google Chrome and Microsoft Edge store addresses.
# WORK_DIR/settings.env holds the ids, the host and the bank tool.
#   customer_packages.sh SOURCE WORK_DIR NATIVE_HOST_NAME OLD_VERSION NEW_VERSION
set -euo pipefail
source=$1 work=$2 name=$3 old=$4 new=$5
here=$(cd "$(dirname "$0")" && pwd)
build=$work/build
rm -rf "$work"
mkdir -p "$work"
key=$work/keys/extension-key.pem
(umask 077
 mkdir -p "$work/keys"
 openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$key" 2>/dev/null
 id=$(openssl pkey -in "$key" -pubout -outform DER | sha256sum | cut -c1-32 | tr 0-9a-f a-p)
 cat >"$work/bank-settings.cmake" <<END
set(WEBATM_ALLOW_HOST "atm.package-test.example" CACHE STRING "")
set(WEBATM_MAC_KEY "PackageTestKey16" CACHE STRING "")
set(WEBATM_MAC_CHAIN "PackageTestChain" CACHE STRING "")
set(WEBATM_CHROMIUM_EXTENSION_ID "$id" CACHE STRING "")
set(WEBATM_CHROMIUM_EXTENSION_PRIVATE_KEY "$key" CACHE FILEPATH "")
set(WEBATM_FIREFOX_EXTENSION_ID "webatm-package-test@package-test.example" CACHE STRING "")
END
 printf 'CHROMIUM_ID=%s\nFIREFOX_ID=%s\nALLOW_HOST=%s\nBANK=%s\n' "$id" webatm-package-test@package-test.example \
   atm.package-test.example "$build/bank/webatm-bank" >"$work/settings.env"
)
# The build's own add-on, as the bank's signed one.
cmake -C "$work/bank-settings.cmake" -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DWEBATM_BUILD_TESTS=OFF -DWEBATM_BUILD_BENCHMARKS=OFF >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
cmake --build "$build" --target webatm_extension >"$work/extension.log" 2>&1 || { cat "$work/extension.log"; exit 1; }
cp "$build/extension/webatm-extension-firefox.xpi" "$work/keys/firefox-addon.xpi"
package() {
  local version=$1 date=$2; shift 2
  cmake -C "$work/bank-settings.cmake" -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DWEBATM_BUILD_TESTS=OFF -DWEBATM_BUILD_BENCHMARKS=OFF -DWEBATM_VERSION="$version" "$@" \
    -DWEBATM_FIREFOX_EXTENSION_XPI="$work/keys/firefox-addon.xpi" \
    -DWEBATM_PACKAGE_DATE="$date" >"$work/configure-$version.log" 2>&1 ||
    { cat "$work/configure-$version.log"; exit 1; }
  cmake --build "$build" -j8 >"$work/build-$version.log" 2>&1 || { tail -50 "$work/build-$version.log"; exit 1; }
  mkdir -p "$work/$version"
  (cd "$work/$version" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/$version" >cpack.log 2>&1) ||
    { cat "$work/$version/cpack.log"; exit 1; }
}
package "$old" "Thu, 10 Dec 2026 09:00:00 +0000"
package "$new" "Fri, 18 Dec 2026 12:00:00 +0000" -DWEBATM_CHROME_UPDATE_URL=https://chrome-store.example/update \
  -DWEBATM_EDGE_UPDATE_URL=https://edge-store.example/update
"$here/check_package.sh" "$(ls "$work/$new"/webatm_"$new"_*.deb)" "$work/$new" "$name" "$new"
