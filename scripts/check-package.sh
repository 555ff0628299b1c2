#!/usr/bin/env bash
# Builds the Debian package and checks it: its file list holds the programs, man pages and
# units, and the programs unpacked into a scratch root answer --version.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(scripts/package.sh | tail -n 1)
list=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/Pelkorv7 ./usr/bin/pk7-install ./usr/bin/pk7-setup ./usr/bin/pk7-rmob \
            ./usr/bin/pk7-raw ./usr/lib/pelkorv7/install ./usr/lib/pelkorv7/pk7-command \
            ./usr/lib/pelkorv7/files.zip ./usr/lib/systemd/user/pelkorv7.service \
            ./usr/lib/systemd/user/pk7-rmob-upload.service \
            ./usr/lib/systemd/user/pk7-rmob-upload.timer ./usr/share/man/man5/host.conf.5.gz \
            ./usr/share/man/man1/Pelkorv7.1.gz ./usr/share/man/man1/pk7-install.1.gz \
            ./usr/share/man/man1/pk7-setup.1.gz ./usr/share/man/man1/pk7-rmob.1.gz \
            ./usr/share/man/man1/pk7-raw.1.gz ./usr/bin/pk7-events \
            ./usr/share/man/man1/pk7-events.1.gz; do
  grep -qxF "$file" <<<"$list" || { echo "check-package: $file missing from $deb" >&2; exit 1; }
done
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
for program in Pelkorv7 pk7-install pk7-setup pk7-raw pk7-rmob pk7-events; do
  HOME="$root" "$root/usr/bin/$program" --version >/dev/null \
    || { echo "check-package: $program --version failed" >&2; exit 1; }
done
echo "check-package: $deb is sound"
