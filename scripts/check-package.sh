#!/usr/bin/env bash
# Builds the Debian package and checks it: its file list holds the programs, man pages and
# units; no path of it belongs to a package installed here (dpkg -i would refuse it, and a
# purge would delete the other package's file); it installs with dpkg into a throwaway root,
# its programs answer --version there, and it purges away again leaving none of its files.
# With --deb FILE it checks that package instead of building one.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--deb" ]; then
  deb=$2
else
  deb=$(scripts/package.sh | tail -n 1)
fi
fail() { echo "check-package: $*" >&2; exit 1; }
list=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/Pelkorv7 ./usr/bin/pk7-install ./usr/bin/pk7-setup ./usr/bin/pk7-rmob \
            ./usr/bin/pk7-raw ./usr/lib/pelkorv7/install ./usr/lib/pelkorv7/pk7-command \
            ./usr/lib/pelkorv7/files.zip ./usr/lib/systemd/user/pelkorv7.service \
            ./usr/lib/systemd/user/pk7-rmob-upload.service \
            ./usr/lib/systemd/user/pk7-rmob-upload.timer \
            ./usr/share/man/man5/pelkorv7-host.conf.5.gz \
            ./usr/share/man/man1/Pelkorv7.1.gz ./usr/share/man/man1/pk7-install.1.gz \
            ./usr/share/man/man1/pk7-setup.1.gz ./usr/share/man/man1/pk7-rmob.1.gz \
            ./usr/share/man/man1/pk7-raw.1.gz ./usr/share/man/man5/rmob.conf.5.gz \
            ./usr/bin/pk7-events ./usr/share/man/man1/pk7-events.1.gz; do
  grep -qxF "$file" <<<"$list" || fail "$file missing from $deb"
done

# Folders are shared by many packages; every other path must be ours alone.
package=$(dpkg-deb -f "$deb" Package)
while read -r path; do
  case "$path" in */) continue ;; esac
  path=${path#.}
  if owner=$(dpkg-query -S "$path" 2>/dev/null); then
    owner=${owner%%: *}
    [ "$owner" = "$package" ] || fail "$path of $deb belongs to the installed package $owner"
  fi
done <<<"$list"

root=$(mktemp -d)
trap 'rm -rf "$root" "$root.log"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The throwaway root holds none of the libraries the package depends on: what dpkg says of
# them is shown only when it fails.
dpkg --root="$root" --force-not-root --force-depends --log=/dev/null -i "$deb" \
  >"$root.log" 2>&1 || { cat "$root.log" >&2; fail "dpkg -i into a scratch root failed"; }
for program in Pelkorv7 pk7-install pk7-setup pk7-raw pk7-rmob pk7-events; do
  HOME="$root" "$root/usr/bin/$program" --version >/dev/null || fail "$program --version failed"
done
dpkg --root="$root" --force-not-root --force-depends --log=/dev/null -P "$package" \
  >"$root.log" 2>&1 || { cat "$root.log" >&2; fail "dpkg -P from the scratch root failed"; }
left=$(find "$root" ! -type d ! -path "$root/var/lib/dpkg/*")
[ -z "$left" ] || fail "the purge left files behind: $left"
echo "check-package: $deb is sound"
