#!/usr/bin/env bash
# Makes sure the Debian packages the build, the tests and the demo need are
# installed. As root it installs what is missing with apt-get; otherwise it
# prints the one apt-get line to run and fails.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libpcsclite-dev pcscd vsmartcard-vpcd
  libgtk-3-dev libgtk2.0-dev libjavascriptcoregtk-4.1-dev nlohmann-json3-dev libfontconfig-dev librsvg2-bin
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libmcrypt-dev
  xvfb xdotool x11-utils x11-apps imagemagick fonts-wqy-microhei openbox libnss3-tools
  clang libclang-rt-14-dev valgrind
  iproute2 util-linux
  chromium firefox-esr nodejs openssl lintian dpkg-dev file fakeroot jq
)
# npm comes with some builds of nodejs and as a package of its own with
# Debian's; only a missing npm command asks for the package.
command -v npm >/dev/null || PACKAGES+=(npm)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "These Debian packages are missing. Install them with:"
  echo "  sudo apt-get install --no-install-recommends ${missing[*]}"
  exit 1
fi
