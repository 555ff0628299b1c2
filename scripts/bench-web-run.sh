#!/usr/bin/env bash
# What --http costs a scenario run on the virtual PC: the same run (the simulated box, from a
# demo drive, HOURS virtual hours) without the pages, with them and nobody reading, and with a
# client reading /status.json and /screen.png four times a second, interleaved ROUNDS times;
# prints the median wall time of each and its ratio to the run without (goal: at most 1.2).
#
#   scripts/bench-web-run.sh [PROGRAM [HOURS [ROUNDS]]]   (default build/bench/app/Pelkorv7 168 3)
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/bench/app/Pelkorv7}
hours=${2:-168}
rounds=${3:-3}
work=$(mktemp -d)
poller=
cleanup() {
  [ -n "$poller" ] && kill "$poller" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

scripts/make-demo-drive.sh "$work/demo" >/dev/null
printf 'at +%ds end\n' $((hours * 3600)) >"$work/run.txt"
free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# One run on a fresh copy of the drive; its wall time in seconds.
run() {
  local kind=$1 port
  rm -rf "$work/drive" && cp -r "$work/demo" "$work/drive"
  local args=(--drive-c "$work/drive" --com1 sim --script "$work/run.txt")
  if [ "$kind" != plain ]; then
    port=$(free_port)
    args+=(--http "127.0.0.1:$port")
  fi
  if [ "$kind" = polled ]; then
    /usr/bin/python3 - "$port" <<'POLL' &
import sys, time, urllib.request
base = "http://127.0.0.1:%s/" % sys.argv[1]
while True:
    for page in ("status.json", "screen.png"):
        try:
            urllib.request.urlopen(base + page, timeout=2).read()
        except OSError:
            pass
    time.sleep(0.25)
POLL
    poller=$!
  fi
  local start end
  start=$(date +%s.%N)
  "$program" "${args[@]}" >/dev/null 2>&1
  end=$(date +%s.%N)
  if [ -n "$poller" ]; then
    kill "$poller" 2>/dev/null || true
    wait "$poller" 2>/dev/null || true
    poller=
  fi
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

declare -A times
for ((r = 0; r < rounds; r++)); do
  for kind in plain unread polled; do times[$kind]+="$(run "$kind") "; done
done
median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
plain=$(median "${times[plain]}")
for kind in plain unread polled; do
  m=$(median "${times[$kind]}")
  case $kind in
    plain) label="without --http" ;;
    unread) label="with --http, nobody reading" ;;
    polled) label="with --http, a client reading status and screen 4 times a second" ;;
  esac
  printf '%d virtual hours %s: %.2f s (median of %d), %.2f x the run without\n' \
    "$hours" "$label" "$m" "$rounds" "$(awk -v m="$m" -v p="$plain" 'BEGIN { print m / p }')"
done
