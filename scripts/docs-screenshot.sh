#!/usr/bin/env bash
# Redraws docs/acquisition.png, the README's picture of the acquisition screen: the demo station
# calibrated once, then run on the virtual PC from 02:00 to near the end of a scan at 14:47.
#
#   scripts/docs-screenshot.sh [PROGRAM]     (default build/test/app/Pelkorv7)
#
# The virtual PC is deterministic, so the same program draws the same picture; look at it
# before committing a new one.
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/test/app/Pelkorv7}")
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
scripts/make-demo-drive.sh "$scratch/drive" >/dev/null
scripts/calibrate-demo.sh "$program" "$scratch/drive"
cat >"$scratch/shot.txt" <<'SCRIPT'
start 2004-01-05 02:00:00
at 14:47:52 screenshot acquisition.png
at 14:48:00 key Alt+X
SCRIPT
"$program" --script "$scratch/shot.txt" --drive-c "$scratch/drive" --com1 sim >/dev/null
cp -- "$scratch/acquisition.png" docs/acquisition.png
echo "wrote docs/acquisition.png"
