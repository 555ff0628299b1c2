#!/usr/bin/env bash
# Builds in release mode, runs every benchmark of the project (bench/*.cpp: the sampler's
# efficiency and edge fidelity, screen drawing, observation files, the host's refresh cost,
# start-up, idle polling and memory, the whole station's figures, the counts against the
# simulated box's truth, and the live station's share of a core and wake-ups over a minute a
# device, the event record's cost, size and statistics time, the virtual PC's speed over a
# week (and the simulated box alone over its windows, the week's floor), on devices with no
# signal and replaying a recording) and prints one table. It takes
# several minutes.
# The window figures come from an X server: xvfb-run when there is no display and it is
# installed (Debian package xvfb), else the SDL offscreen driver.
#
#   scripts/bench-report.sh [--quick]      (--quick: shorter runs, rougher figures)
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
[ "${1:-}" = "--quick" ] && quick=1

scripts/deps.sh
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPK7_TESTS=OFF -DPK7_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

display=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  display=(xvfb-run -a -s "-screen 0 1920x1080x24")
fi

rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
row() { printf '| %s | %s |\n' "$1" "$2" >>"$rows"; }

min_time=0.5
[ "$quick" -eq 1 ] && min_time=0.05
for program in "$build"/bench/pk7_bench_*; do
  name=${program##*/pk7_bench_}
  case $name in
    observation_files | screen_drawing)
      # Google Benchmark programs: one row per case, the real time of one iteration.
      "$program" --benchmark_format=csv --benchmark_min_time="$min_time" 2>/dev/null |
        tail -n +2 | while IFS=, read -r case iterations real cpu unit rest; do
          row "$name" "$(printf '%s: %.3g %s an iteration (%s iterations)' "${case//\"/}" "$real" "$unit" "$iterations")"
        done
      ;;
    station_figures)
      scans=3
      [ "$quick" -eq 1 ] && scans=1
      "${display[@]}" "$program" "$scans" 2>&1 | while IFS= read -r line; do row "$name" "$line"; done
      ;;
    host_refresh)
      frames=600
      [ "$quick" -eq 1 ] && frames=120
      "${display[@]}" "$program" "$frames" 2>&1 | while IFS= read -r line; do row "$name" "$line"; done
      ;;
    live_station)
      # A minute a device (sim windowed and headless, a looping recording, a pseudo-terminal,
      # this machine's /dev/ttyS0), calibration from scratch included, and each in steady
      # acquisition (after a first scan) with its wake-ups a window.
      seconds=60
      [ "$quick" -eq 1 ] && seconds=10
      "${display[@]}" "$program" "$seconds" 2>&1 | while IFS= read -r line; do row "$name" "$line"; done
      ;;
    count_accuracy)
      # Stations against the box's truth: 72 virtual hours a condition (--quick: 12).
      hours=72
      [ "$quick" -eq 1 ] && hours=12
      "$program" "$hours" --lines 2>&1 | while IFS= read -r line; do row "$name" "$line"; done
      ;;
    host_memory | host_idle)
      "${display[@]}" "$program" 2>&1 | while IFS= read -r line; do row "$name" "$line"; done
      ;;
    *)
      "$program" 2>&1 | while IFS= read -r line; do row "$name" "$line"; done
      ;;
  esac
done

# What --http costs a virtual run, with and without a client reading the pages.
web_hours=168
[ "$quick" -eq 1 ] && web_hours=24
scripts/bench-web-run.sh "$build/app/Pelkorv7" "$web_hours" 3 | while IFS= read -r line; do row web_run "$line"; done

echo "Benchmark report, $(date -u '+%Y-%m-%d %H:%M UT'), $(nproc) cores, $(uname -m), release build"
echo
echo '| benchmark | figure |'
echo '|---|---|'
cat "$rows"
