#!/usr/bin/env bash
# Builds the programs and runs the main program in a window on the demo station: a demo drive C
# with COM1 on the simulated interface box.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DPK7_TESTS=OFF -DPK7_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
exec build/release/app/Pelkorv7 "$@"
