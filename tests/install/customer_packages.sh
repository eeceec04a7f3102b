#!/usr/bin/env bash
# Makes two packages as a bank makes them, the second a rebuild with a higher
# WEBATM_VERSION: a Release build with the bank's settings (test values,
# none of them the development ones) in WORK_DIR/build, packaged with cpack
# into WORK_DIR/OLD_VERSION and WORK_DIR/NEW_VERSION. The newer one is
# checked (check_package.sh).
#   customer_packages.sh SOURCE WORK_DIR NATIVE_HOST_NAME OLD_VERSION NEW_VERSION
set -euo pipefail
source=$1 work=$2 name=$3 old=$4 new=$5
here=$(cd "$(dirname "$0")" && pwd)
build=$work/build
rm -rf "$work"
mkdir -p "$work"
(umask 077
 cat >"$work/bank-settings.cmake" <<'END'
set(WEBATM_ALLOW_HOST "atm.package-test.example" CACHE STRING "")
set(WEBATM_MAC_KEY "PackageTestKey16" CACHE STRING "")
set(WEBATM_MAC_CHAIN "PackageTestChain" CACHE STRING "")
set(WEBATM_CHROMIUM_EXTENSION_ID "abcdefghijklmnopabcdefghijklmnop" CACHE STRING "")
set(WEBATM_FIREFOX_EXTENSION_ID "webatm-package-test@package-test.example" CACHE STRING "")
END
)
package() {
  local version=$1 date=$2
  cmake -C "$work/bank-settings.cmake" -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DWEBATM_BUILD_TESTS=OFF -DWEBATM_BUILD_BENCHMARKS=OFF -DWEBATM_VERSION="$version" \
    -DWEBATM_PACKAGE_DATE="$date" >"$work/configure-$version.log" 2>&1 ||
    { cat "$work/configure-$version.log"; exit 1; }
  cmake --build "$build" -j8 >"$work/build-$version.log" 2>&1 || { tail -50 "$work/build-$version.log"; exit 1; }
  mkdir -p "$work/$version"
  (cd "$work/$version" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/$version" >cpack.log 2>&1) ||
    { cat "$work/$version/cpack.log"; exit 1; }
}
package "$old" "Thu, 10 Dec 2026 09:00:00 +0000"
package "$new" "Fri, 18 Dec 2026 12:00:00 +0000"
"$here/check_package.sh" "$(ls "$work/$new"/webatm_"$new"_*.deb)" "$work/$new" "$name" "$new"
