#!/usr/bin/env bash
# `cmake --install` into a scratch prefix gives a working tree: the programs answer --version,
# pk7-install reaches the distribution folder, the man pages and units are there, and the units
# pass systemd-analyze verify (skipped, exit 77, where systemd is not installed).
# usage: installed_tree_test.sh BUILD_DIR CONFIGURED_PREFIX
set -euo pipefail
build=$1
configured=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/usr" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
for file in bin/Pelkorv7 bin/pk7-raw bin/pk7-rmob bin/pk7-setup bin/pk7-install \
            lib/pelkorv7/install lib/pelkorv7/pk7-command lib/pelkorv7/files.zip \
            lib/pelkorv7/pk7-wait-clock lib/pelkorv7/pk7-rmob-upload \
            lib/systemd/user/pelkorv7.service lib/systemd/user/pk7-rmob-upload.service \
            lib/systemd/user/pk7-rmob-upload.timer share/man/man5/host.conf.5.gz \
            share/doc/pelkorv7/copyright; do
  [ -e "$scratch/usr/$file" ] || fail "$file is not installed"
done
for page in Pelkorv7 pk7-install pk7-setup pk7-rmob pk7-raw pk7-events; do
  [ -e "$scratch/usr/share/man/man1/$page.1.gz" ] || fail "no man page for $page"
done
for program in Pelkorv7 pk7-install pk7-raw pk7-events pk7-setup; do
  answer=$(HOME="$scratch" "$scratch/usr/bin/$program" --version) || fail "$program --version"
  [ "$answer" = "$program 7.1" ] || fail "$program --version said '$answer'"
done
[ "$(readlink -f "$scratch/usr/bin/pk7-install")" = "$(readlink -f "$scratch/usr/lib/pelkorv7/install")" ] \
  || fail "pk7-install does not lead to the distribution folder"

command -v systemd-analyze >/dev/null 2>&1 || { echo "systemd-analyze not installed"; exit 77; }
mkdir "$scratch/units"
for unit in "$scratch"/usr/lib/systemd/user/*; do
  sed "s|$configured/|$scratch/usr/|g" "$unit" >"$scratch/units/$(basename "$unit")"
done
systemd-analyze verify --man=no "$scratch"/units/* || fail "systemd-analyze verify"
echo "installed tree and units are sound"
