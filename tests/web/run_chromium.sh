#!/usr/bin/env bash
# run_chromium.sh PROGRAM SOURCE_DIR [SCREENSHOT.png]: a live headless station on the simulated
# box with its web pages on a free loopback port, the page loaded in headless Chromium; checks
# that the screen image and the hourly table are shown, and keeps a screenshot when asked.
# Exit 77 (skipped) when Chromium is not installed.
set -uo pipefail
program=$1 source=$2 shot=${3:-}
command -v chromium >/dev/null || { echo "chromium is not installed: skipped"; exit 77; }
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid"
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
bash "$source/scripts/make-demo-drive.sh" "$work/c" >/dev/null || exit 1
# Calibrated once on the virtual PC, so the station goes straight to its acquisition.
bash "$source/scripts/calibrate-demo.sh" "$program" "$work/c" || exit 1
fail() { echo "chromium test: $*" >&2; cat "$work/err.txt" >&2 2>/dev/null; exit 1; }

"$program" --headless --drive-c "$work/c" --com1 sim --http 127.0.0.1:0 \
  >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
url=
for _ in $(seq 300); do
  url=$(grep -o 'web pages at http://127\.0\.0\.1:[0-9]*/' "$work/err.txt" | head -1 | cut -d' ' -f4)
  [ -n "$url" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the station ended"
  sleep 0.1
done
[ -n "$url" ] || fail "no port said on standard error"
sleep 1  # the first publish

flags=(--headless --disable-gpu --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile")
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
timeout 90 chromium "${flags[@]}" --virtual-time-budget=4000 --dump-dom "$url" \
  >"$work/dom.html" 2>"$work/chromium.txt" || fail "chromium failed: $(tail -3 "$work/chromium.txt")"

grep -q 'id="screen"[^>]*data-shown="640x480"' "$work/dom.html" ||
  fail "the screen image was not shown: $(grep -o '<img[^>]*>' "$work/dom.html")"
hourly=$(tr -d '\n' <"$work/dom.html" | sed -e 's/.*<table id="hourly">//' -e 's/<\/table>.*//')
cells=$(grep -o '<td>[^<]*</td>' <<<"$hourly" | wc -l)
[ "$cells" -eq 24 ] || fail "the hourly table has $cells cells, not 24"
grep -q '<th>23h</th>' <<<"$hourly" || fail "the hourly table has no hour 23"
uptime=$(grep -o '<td id="uptime">[^<]*' "$work/dom.html" | cut -d'>' -f2)
[[ "$uptime" =~ ^[0-9]+\ d\ [0-9]{2}:[0-9]{2}:[0-9]{2}$ ]] || fail "the uptime shown is '$uptime'"
grep -q '<td id="high_threshold">[0-9]*, ' "$work/dom.html" ||
  fail "no high threshold margin: $(grep -o '<td id="high_threshold">[^<]*' "$work/dom.html")"
state=$(grep -o '<span id="state">[^<]*' "$work/dom.html" | cut -d'>' -f2)
case "$state" in
  starting|calibrating|acquiring|"signal lost"|"interface error") ;;
  *) fail "the state shown is '$state'" ;;
esac

if [ -n "$shot" ]; then
  sleep 10  # a part of a scan drawn on the screen
  timeout 90 chromium "${flags[@]}" --virtual-time-budget=4000 --hide-scrollbars \
    --window-size=1100,1250 --screenshot="$shot" "$url" >/dev/null 2>&1 || fail "no screenshot"
  [ -s "$shot" ] || fail "no screenshot"
fi
exit 0
