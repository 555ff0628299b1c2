#!/usr/bin/env bash
# The demo's one-off calibration on a fresh demo drive: a calibrated window and a scan time in
# the settings, and no count file, report or marker changed by the ten virtual minutes it ran.
#   demo_calibration.sh SOURCE_DIR PROGRAM
set -euo pipefail
source_dir=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
drive=$work/drive_c
"$source_dir/scripts/make-demo-drive.sh" "$drive" >/dev/null
marker_before=$(cat "$drive/PELKORV7/sauve")
"$source_dir/scripts/calibrate-demo.sh" "$program" "$drive"

fail() { echo "FAIL: $*"; exit 1; }
window=$(sed -n 2p "$drive/PELKORV7/PK7.CFG" | tr -d ' \r')
scan=$(sed -n 6p "$drive/PELKORV7/PK7.CFG" | tr -d ' \r')
[ "$window" -gt 100 ] || fail "no calibrated window: $window"
[ "$scan" -gt 0 ] || fail "no scan time: $scan"
left=$(find "$drive/PELKORV7/DATAS" -type f)
[ -z "$left" ] || fail "files left behind: $left"
[ "$(cat "$drive/PELKORV7/sauve")" = "$marker_before" ] || fail "the day marker changed"
# Calibrated settings are left alone the second time.
cp "$drive/PELKORV7/PK7.CFG" "$work/settings"
"$source_dir/scripts/calibrate-demo.sh" "$program" "$drive"
cmp -s "$drive/PELKORV7/PK7.CFG" "$work/settings" || fail "calibrated settings rewritten"
echo "window $window, scan time $scan s, no counts left"
