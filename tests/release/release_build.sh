#!/usr/bin/env bash
# Builds the plug-in and its window modules as a bank would ship them (a
# Release build, with the development values given as the bank's own), in
# DIR, and checks what a Release build must not hold or allow:
#   - it refuses to configure with the headless test backend;
#   - no string of the headless backend, its scripted person or the test
#     settings is in the plug-in or the modules (strings);
#   - the plug-in links no toolkit library.
#   release_build.sh SOURCE DIR
set -euo pipefail
source=$1 dir=$2
settings=(-DCMAKE_BUILD_TYPE=Release -DWEBATM_BUILD_BENCHMARKS=OFF)
# Every development value, given as if it were the bank's own.
while IFS= read -r setting; do
  settings+=("-D$setting")
done < <(sed -n 's/^set(WEBATM_DEV_\([A-Z_]*\) "\(.*\)")$/WEBATM_\1=\2/p' "$source/cmake/DevelopmentSettings.cmake")
status=0

refused=$dir-refused
rm -rf "$refused"
if out=$(cmake -S "$source" -B "$refused" -G Ninja "${settings[@]}" -DWEBATM_BUILD_TESTS=OFF \
         -DWEBATM_TEST_TOOLKIT=ON 2>&1); then
  echo "FAIL: a Release build configured with the headless test backend"; status=1
elif ! grep -q "WEBATM_TEST_TOOLKIT is on" <<<"$out"; then
  echo "FAIL: refused, but not for the test backend:"; echo "$out"; status=1
else
  echo "ok: a Release build refuses the headless test backend"
fi
rm -rf "$refused"

# Their output in logs beside DIR, shown where a step fails.
cmake -S "$source" -B "$dir" -G Ninja "${settings[@]}" >"$dir-configure.log" 2>&1 ||
  { echo "FAIL: the Release build did not configure:"; cat "$dir-configure.log"; exit 1; }
cmake --build "$dir" --target webatm_plugin webatm_toolkit_gtk2 webatm_toolkit_gtk3 -j"$(nproc)" >"$dir-build.log" 2>&1 ||
  { echo "FAIL: the Release build failed:"; tail -50 "$dir-build.log"; exit 1; }
plugin=$dir/plugin/libnpwebatm.so
for library in "$plugin" "$dir"/webatm/libwebatm-toolkit-gtk2.so "$dir"/webatm/libwebatm-toolkit-gtk3.so; do
  found=$(strings "$library" | grep -E 'WEBATM_(PERSON|TOOLKIT|TEST_|CARDSIM)|countdown=|confirm=' || true)
  found+=$(strings "$library" | grep -Ei 'headless|[^_]person[^a]|virtual.?clock' || true)
  if [ -n "$found" ]; then
    echo "FAIL: $(basename "$library") holds test strings:"; echo "$found" | head -20; status=1
  else
    echo "ok: $(basename "$library") holds no string of the test backend or its person"
  fi
done
if readelf -d "$plugin" | grep -E 'NEEDED.*(libgtk|libgdk)'; then
  echo "FAIL: the Release plug-in needs a toolkit library"; status=1
else
  echo "ok: the Release plug-in links no toolkit"
fi
exit $status
