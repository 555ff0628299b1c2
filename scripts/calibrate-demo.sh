#!/usr/bin/env bash
# Calibrates the sampling window and times the first scan of a demo station once, on the
# virtual PC (seconds instead of minutes), when its settings hold no calibrated window yet:
#
#   scripts/calibrate-demo.sh PROGRAM DRIVE
#
# The calibration runs on a scratch copy of DRIVE, and only the settings it found come back:
# the ten virtual minutes it runs from the current time leave no counts in the demo's files
# (they would be counts ahead of the clock when the demo then starts).
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 PROGRAM DRIVE" >&2; exit 2; }
program=$1
drive=$2
settings="$drive/PELKORV7/PK7.CFG"
if [ "$(sed -n 2p "$settings" | tr -d ' \r')" != "0" ]; then
  exit 0
fi

scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
cp -a -- "$drive" "$scratch/drive_c"
printf 'start %s\nat +600s key Alt+X\n' "$(date -u '+%Y-%m-%d %H:%M:%S')" >"$scratch/calibrate.txt"
"$program" --script "$scratch/calibrate.txt" --drive-c "$scratch/drive_c" --com1 sim >/dev/null
# Replaced in one rename, beside the file it replaces.
temporary=$(mktemp -- "$settings.XXXXXX")
cp -- "$scratch/drive_c/PELKORV7/PK7.CFG" "$temporary"
chmod 644 -- "$temporary"
mv -f -- "$temporary" "$settings"
