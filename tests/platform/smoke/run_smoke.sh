#!/usr/bin/env bash
# run_smoke.sh scripted|live PROGRAM SOURCE_DIR: runs the program on a demo drive C and checks
# that it ends with exit code 0, having written the day's files and its screenshots.
set -uo pipefail
mode=$1 program=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"  # no host.conf of the user's
bash "$source/scripts/make-demo-drive.sh" "$work/c" >/dev/null || exit 1
fail() { echo "smoke ($mode): $*" >&2; cat "$work/out.txt" "$work/err.txt" >&2 2>/dev/null; exit 1; }

if [ "$mode" = scripted ]; then
  cp "$source/tests/platform/smoke/smoke.txt" "$work/"
  "$program" --headless --script "$work/smoke.txt" --drive-c "$work/c" --com1 sim \
    --screenshot "$work/exit.png" >"$work/out.txt" 2>"$work/err.txt"
  code=$?
  [ "$code" -eq 0 ] || fail "exit code $code"
  [ -s "$work/shots/running.png" ] || fail "no screenshot from the script"
  day=05012004 month=0104
else
  "$program" --headless --drive-c "$work/c" --com1 sim --screenshot "$work/exit.png" \
    >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  # Stop it once it has prepared the day's files (its host is set up by then), however slow the
  # machine: a signal that came before the host's handlers would only prove the race.
  for _ in $(seq 600); do
    ls "$work"/c/PELKORV7/DATAS/STA/ | grep -qi '\.sta$' && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  sleep 1
  kill -TERM "$pid"
  wait "$pid"
  code=$?
  [ "$code" -eq 0 ] || fail "exit code $code after SIGTERM"
  day='[0-9]{8}' month='[0-9]{4}'  # the host's clock may turn a day during the run
fi
[ -s "$work/exit.png" ] || fail "no screenshot at exit"
grep -q "BY from PELKOR V 7.1 DOS !" "$work/out.txt" || fail "no farewell screen"
ls "$work"/c/PELKORV7/DATAS/STA/ | grep -Eqi "^$day\.sta$" || fail "no hourly file $day.sta"
# The monthly report is written by the shutdown only.
ls "$work"/c/PELKORV7/DATAS/RMOB/ | grep -Eqi "^RMOB$month\.txt$" || fail "no monthly report"
exit 0
