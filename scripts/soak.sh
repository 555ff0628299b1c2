#!/usr/bin/env bash
# A long run of the whole station on the virtual PC: 32 days from 27 February 2004 (through the
# 29th, the end of February and most of March) with recording on, on the simulated box. One
# line a day: the peak resident memory of that day, the files open at its end, the day's
# echoes. It fails when a day file, a recording file or a monthly report is missing or not
# whole, when the reports or the ten-minute slots disagree with the hourly files, when the last
# day's peak memory is more than 5 % above the first day's, or when the open files change.
#
#   scripts/soak.sh [--days N] [--start YYYY-MM-DD] [--com1 DEVICE]
#
# A 3-day version of it is the test Soak.DaysThroughTheTwentyNinthOfFebruary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=build/soak
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPK7_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target pk7_soak >/dev/null
exec "$build/tests/robustness/pk7_soak" "$@"
