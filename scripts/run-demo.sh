#!/usr/bin/env bash
# Builds the programs and runs the main program in a window on the demo station: a demo drive C
# (build/demo/drive_c) with COM1 on the simulated interface box. Extra arguments go to Pelkorv7
# (for example --scale 1, or --headless).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DPK7_TESTS=OFF -DPK7_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
program=build/release/app/Pelkorv7
drive=build/demo/drive_c
scripts/make-demo-drive.sh "$drive" >/dev/null
# A new demo station calibrates its sampling window and times its first scan once, on the
# virtual PC, so the window opens on the running acquisition; only the settings are kept.
scripts/calibrate-demo.sh "$program" "$drive"
exec "$program" --drive-c "$drive" --com1 sim "$@"
