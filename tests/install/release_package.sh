#!/usr/bin/env bash
# Makes the Release package as a bank would, with test settings: the
# development values given as the bank's own, but an extension key made
# here with openssl (its id and public key from it), the build's own
# Firefox add-on given as the bank's signed one. Two packages: OUT/v1/ at
# the project's version, then OUT/v2/ at a higher version with the store
# update addresses of Google Chrome and Microsoft Edge set.
#   release_package.sh SOURCE OUT
# OUT/keys/extension-key.pem is the test key; OUT/settings.env the ids, host and bank tool.
set -euo pipefail
source=$1 out=$2
build=$out/build
mkdir -p "$out/keys"
rm -rf "$out/v1" "$out/v2"
key=$out/keys/extension-key.pem
[ -s "$key" ] || openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$key" 2>/dev/null
id=$(openssl pkey -in "$key" -pubout -outform DER | sha256sum | cut -c1-32 | tr 0-9a-f a-p)
host=atm.offer-test.example firefox_id=webatm-offer-test@offer-test.example
printf 'CHROMIUM_ID=%s\nFIREFOX_ID=%s\nALLOW_HOST=%s\nBANK=%s\n' "$id" "$firefox_id" "$host" "$build/bank/webatm-bank" >"$out/settings.env"

# Test values, none of them the development ones (cpack packages no build
# holding those).
settings=(-DCMAKE_BUILD_TYPE=Release -DWEBATM_BUILD_BENCHMARKS=OFF -DWEBATM_BUILD_TESTS=OFF
          -DWEBATM_ALLOW_HOST=$host -DWEBATM_MAC_KEY=OfferTestMacKey1 -DWEBATM_MAC_CHAIN=OfferTestChain16
          -DWEBATM_FIREFOX_EXTENSION_ID=$firefox_id -DWEBATM_CHROMIUM_EXTENSION_ID=$id
          -DWEBATM_CHROMIUM_EXTENSION_KEY= -DWEBATM_CHROMIUM_EXTENSION_PRIVATE_KEY=$key)

package() {
  local version=$1; shift
  cmake -S "$source" -B "$build" -G Ninja "${settings[@]}" -DWEBATM_VERSION="$version" "$@" >"$out/configure.log" 2>&1 ||
    { cat "$out/configure.log"; exit 1; }
  cmake --build "$build" -j8 >"$out/build.log" 2>&1 || { tail -50 "$out/build.log"; exit 1; }
  mkdir -p "$out/$version"
  (cd "$build" && cpack -G DEB -B "$out/cpack" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
  mv "$out"/cpack/webatm_*.deb "$out/$version/"
}
# The build's own add-on stands in for the bank's signed one.
cmake -S "$source" -B "$build" -G Ninja "${settings[@]}" -DWEBATM_FIREFOX_EXTENSION_XPI= >"$out/configure.log" 2>&1 ||
  { cat "$out/configure.log"; exit 1; }
cmake --build "$build" --target webatm_extension >/dev/null
cp "$build/extension/webatm-extension-firefox.xpi" "$out/keys/firefox-addon.xpi"
settings+=("-DWEBATM_FIREFOX_EXTENSION_XPI=$out/keys/firefox-addon.xpi")
package 1.0.0 -DWEBATM_CHROME_UPDATE_URL= -DWEBATM_EDGE_UPDATE_URL=
mv "$out/1.0.0" "$out/v1"
package 1.0.1 -DWEBATM_CHROME_UPDATE_URL=https://chrome-store.example/update \
              -DWEBATM_EDGE_UPDATE_URL=https://edge-store.example/update
mv "$out/1.0.1" "$out/v2"
ls "$out"/v1/*.deb "$out"/v2/*.deb
