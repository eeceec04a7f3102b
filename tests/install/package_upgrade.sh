#!/usr/bin/env bash
# The newer of the two packages of customer_packages.sh replaces the older:
# its version is the higher one for dpkg, and installed over the older one
# in a throw-away root (dpkg --root, the maintainer scripts run in it), it
# leaves exactly its own files, its links for Google Chrome and Microsoft
# Edge, its entry in Firefox's policies, and a host that says its version in
# the hello. Removed and purged,
# nothing of it is left.
#   package_upgrade.sh WORK_DIR NATIVE_HOST_NAME OLD_VERSION NEW_VERSION
set -euo pipefail
work=$1 name=$2 old=$3 new=$4
older=$(ls "$work/$old"/webatm_"$old"_*.deb) newer=$(ls "$work/$new"/webatm_"$new"_*.deb)
failures=0
complain() { echo "FAIL: $*"; failures=$((failures + 1)); }

older_version=$(dpkg-deb -f "$older" Version) newer_version=$(dpkg-deb -f "$newer" Version)
if dpkg --compare-versions "$newer_version" gt "$older_version"; then
  echo "ok: $newer_version is newer than $older_version for dpkg"
else
  complain "dpkg does not take $newer_version for newer than $older_version"
fi

root=$work/root
rm -rf "$root"
mkdir -p "$root"/var/lib/dpkg/{info,updates,triggers}
touch "$root/var/lib/dpkg/status"
# The root holds no other package: what the package depends on is checked
# in its control fields (check_package.sh), not here.
in_root() { dpkg --root="$root" --force-depends --force-script-chrootless "$@" >>"$work/dpkg.log" 2>&1; }
installed_version() { dpkg-query --root="$root" -W -f='${Status} ${Version}' webatm 2>/dev/null || true; }
in_root -i "$older" || { cat "$work/dpkg.log"; exit 1; }
[ "$(installed_version)" = "install ok installed $old" ] || complain "the older package is not installed: $(installed_version)"
in_root -i "$newer" || { cat "$work/dpkg.log"; exit 1; }
[ "$(installed_version)" = "install ok installed $new" ] || complain "the newer package did not replace the older: $(installed_version)"

# Every file of the newer package is installed as it is in the package, and
# no file is installed that the newer package does not hold.
unpacked=$work/unpacked
rm -rf "$unpacked"
dpkg-deb -x "$newer" "$unpacked"
expected=$(cd "$unpacked" && find . -mindepth 1 \( -type f -o -type l \) | sort)
found=$(cd "$root" && find . -mindepth 1 \( -type f -o -type l \) -not -path './var/lib/dpkg/*' | sort)
links="./etc/opt/chrome/native-messaging-hosts/$name.json
./etc/opt/edge/native-messaging-hosts/$name.json
./etc/firefox/policies/policies.json"
[ "$found" = "$(sort <<<"$expected"$'\n'"$links")" ] ||
  complain "the installed files are not the newer package's, its two links and Firefox's policies:"$'\n'"$(diff <(sort <<<"$expected"$'\n'"$links") <(echo "$found") || true)"
while IFS= read -r file; do
  [ -f "$unpacked/$file" ] && ! cmp -s "$unpacked/$file" "$root/$file" && complain "$file is not the newer package's"
done <<<"$expected"
for browser in chrome edge; do
  target=$(readlink "$root/etc/opt/$browser/native-messaging-hosts/$name.json" || true)
  [ "$target" = "/usr/lib/mozilla/webatm/native-messaging-hosts/$name.json" ] ||
    complain "the $browser link points to \"$target\""
done

jq -e '.policies.ExtensionSettings[] | select(.installation_mode == "normal_installed")' \
  "$root/etc/firefox/policies/policies.json" >/dev/null || complain "Firefox's policies hold no entry of ours"

# The installed host's hello gives the newer version.
hello='{"type":"hello","id":1,"protocol":1,"origin":"https://atm.package-test.example"}'
length=${#hello}
answer=$(printf "\\x$(printf %02x $((length & 255)))\\x$(printf %02x $((length >> 8)))\\x00\\x00%s" "$hello" |
         timeout 10 "$root/usr/lib/mozilla/webatm/webatm-host" 2>/dev/null | tail -c +5 || true)
grep -q "\"version\":\"$new\"" <<<"$answer" || complain "the installed host's hello does not give $new: ${answer:0:200}"

in_root --remove webatm || complain "remove failed: $(tail -5 "$work/dpkg.log")"
in_root --purge webatm || complain "purge failed: $(tail -5 "$work/dpkg.log")"
# /etc and /etc/opt are the system's (postinst makes /etc/opt where it is missing).
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg' \
                              -not -path './var/lib/dpkg/*' -not -path ./etc -not -path ./etc/opt)
[ -z "$left" ] || complain "removed and purged, the package left:"$'\n'"$left"

[ $failures -eq 0 ] || exit 1
echo "ok: webatm $new replaced $old in a throw-away root: its own files, its links, Firefox's policies, its hello; purged, nothing left"
