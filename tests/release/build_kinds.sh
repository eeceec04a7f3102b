#!/usr/bin/env bash
# Only a Debug build, or one that says it is for tests, holds the headless
# window backend and the development settings, and cpack packages neither:
#   - every other build type, in any case, without the bank's settings
#     fails to configure with the settings' message;
#   - with them, it refuses the headless backend and leaves it out by default;
#   - cpack refuses the development build DEV_BUILD (this test's own) and a
#     Release build whose settings are the development values, or that has
#     no extension key.
#   build_kinds.sh SOURCE WORK_DIR DEV_BUILD
set -euo pipefail
source=$1 work=$2 dev_build=$3
rm -rf "$work"
mkdir -p "$work"
failures=0
complain() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Every development value, given as if it were the bank's own.
bank=()
while IFS= read -r setting; do
  bank+=("-D$setting")
done < <(sed -n 's/^set(WEBATM_DEV_\([A-Z_]*\) "\(.*\)")$/WEBATM_\1=\2/p' "$source/cmake/DevelopmentSettings.cmake")
configure() {
  local dir=$work/$1; shift
  cmake -S "$source" -B "$dir" -G Ninja -DWEBATM_BUILD_BENCHMARKS=OFF "$@" >"$dir.log" 2>&1
}
# CMake wraps its messages: the log's words on one line.
says() { tr -s ' \n' '  ' <"$1" | grep -qF "$2"; }
cached() { sed -n "s/^$2:[A-Z]*=//p" "$work/$1/CMakeCache.txt"; }

for type in release Release RelWithDebInfo MinSizeRel relwithdebinfo; do
  if configure "$type-unset" -DCMAKE_BUILD_TYPE="$type"; then
    complain "build type $type configured without the bank's settings"
  elif ! says "$work/$type-unset.log" "WEBATM_ALLOW_HOST is not set. A Release build needs the bank's own values"; then
    complain "build type $type refused, but not with the settings' message:"; cat "$work/$type-unset.log"
  else
    echo "ok: build type $type without the bank's settings is refused"
  fi
done
for type in release MinSizeRel; do
  if configure "$type-headless" -DCMAKE_BUILD_TYPE="$type" "${bank[@]}" -DWEBATM_BUILD_TESTS=OFF -DWEBATM_TEST_TOOLKIT=ON; then
    complain "build type $type configured with the headless backend"
  elif ! says "$work/$type-headless.log" "WEBATM_TEST_TOOLKIT is on"; then
    complain "build type $type refused, but not for the headless backend:"; cat "$work/$type-headless.log"
  else
    echo "ok: build type $type refuses the headless backend"
  fi
done
if ! configure relwithdebinfo-bank -DCMAKE_BUILD_TYPE=relwithdebinfo "${bank[@]}"; then
  complain "a relwithdebinfo build with the bank's settings did not configure:"; cat "$work/relwithdebinfo-bank.log"
elif [ "$(cached relwithdebinfo-bank WEBATM_TEST_TOOLKIT)" != OFF ] || [ "$(cached relwithdebinfo-bank WEBATM_BUILD_TESTS)" != OFF ]; then
  complain "a relwithdebinfo build holds the headless backend or the tests by default"
else
  echo "ok: a relwithdebinfo build with the bank's settings holds neither the headless backend nor the tests"
fi
# A build that says it is for tests is a development build.
if configure tests-release -DCMAKE_BUILD_TYPE=Release -DWEBATM_TEST_BUILD=ON &&
   [ "$(cached tests-release WEBATM_TEST_TOOLKIT)" = ON ] && says "$work/tests-release.log" "DEVELOPMENT-ONLY settings"; then
  echo "ok: a Release build with WEBATM_TEST_BUILD holds the headless backend and the development settings"
else
  complain "a Release build with WEBATM_TEST_BUILD did not configure as a development build:"; cat "$work/tests-release.log"
fi

refused_package() {
  local what=$1 config=$2 expected=$3 out=$work/cpack-$1
  mkdir -p "$out"
  if (cd "$out" && cpack -G DEB --config "$config" -B "$out" >"$out.log" 2>&1); then
    complain "cpack packaged $what"
  elif ! says "$out.log" "this build is not packaged for customers" || ! says "$out.log" "$expected"; then
    complain "cpack refused $what, but not saying why:"; cat "$out.log"
  elif ls "$out"/*.deb >/dev/null 2>&1; then
    complain "cpack refused $what but left a package"
  else
    echo "ok: cpack refuses $what"
  fi
}
refused_package "the development build" "$dev_build/CPackConfig.cmake" "it holds the headless window backend"
refused_package "the build for tests" "$work/tests-release/CPackConfig.cmake" "it is a development build"
refused_package "a build with the development values" "$work/relwithdebinfo-bank/CPackConfig.cmake" \
  "it holds the development settings (WEBATM_ALLOW_HOST, WEBATM_MAC_KEY"
refused_package "a build without the extension key" "$work/relwithdebinfo-bank/CPackConfig.cmake" \
  "it has no extension key (WEBATM_CHROMIUM_EXTENSION_PRIVATE_KEY)"
rm -rf "$work"
[ $failures -eq 0 ]
