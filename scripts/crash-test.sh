#!/usr/bin/env bash
# Kills the station with SIGKILL at random moments and restarts it on the same drive C, many
# times; after every kill, every file on drive C must be whole and no stored hourly count may
# have gone down, and every raw byte a run killed well before its quit added must belong to a
# scan its index names.
# Then the same with a write failure injected at each write in turn.
#
#   scripts/crash-test.sh [--runs N] [--seed S] [--keep]
#
# Each run is the program on the virtual PC (a scenario script) over 40 virtual minutes,
# starting where the run before it would have ended, so the runs together cover 28 February
# 2004 20:00 to 1 March 05:00: both midnights of a leap February, the month end, every hour
# change between. Recording is on and the hourly file is rewritten at every echo of a box
# giving about 3000 echoes an hour, so a kill often lands inside a rewrite; the checker counts
# the rewrites a kill interrupted before their rename (a temporary file left beside its
# target). A run that is not killed ends normally with Alt+X.
#
# Then a clock campaign: on one fresh drive C, runs that each start at a random time earlier or
# later than the run before (minutes, hours or days away, as a clock set wrong, set right again
# or a board starting without its real-time clock would), each for a random few virtual
# minutes; every file parsed after each, and no stored hour or slot count ever lower than
# before.
#
#   --clock-runs N   runs of the clock campaign [100]
set -euo pipefail
cd "$(dirname "$0")/.."

runs=50
clock_runs=100
seed=1
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --clock-runs) clock_runs=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: $0 [--runs N] [--clock-runs N] [--seed S] [--keep]" >&2; exit 2 ;;
  esac
done

scripts/deps.sh
build=build/crash
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPK7_BENCH=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target Pelkorv7 pk7_drive_check pk7_robustness_tests >/dev/null
program=$build/app/Pelkorv7
check=$build/tests/robustness/pk7_drive_check

work=$(mktemp -d)
cleanup() { if [ "$keep" -eq 0 ]; then rm -rf "$work"; else echo "kept $work"; fi; }
trap cleanup EXIT
drive=$work/drive_c
scripts/make-demo-drive.sh "$drive" >/dev/null
# Recording on, the hourly file rewritten at every echo.
printf '%s\r\n' COM1 "     0" 70 70 RAW 0 " 0.0000000000E+00" 0 GB 0 >"$drive/PELKORV7/PK7.CFG"

# Virtual start of run i: 20:00 on 28 February 2004 plus 40 minutes a run.
first=$(date -u -d '2004-02-28 20:00:00' +%s)
slot=2400
start_of() { date -u -d "@$((first + $1 * slot))" '+%Y-%m-%d %H:%M:%S'; }

run_script() {  # $1 run number -> script file
  local file=$work/run$1.txt
  printf 'start %s\nat +%ds key Alt+X\n' "$(start_of "$1")" "$slot" >"$file"
  echo "$file"
}

now_us() { date +%s%6N; }

# Every other run goes under strace with each rename (the last step of a rewrite) held 2 ms:
# the window between a rewrite's temporary file and its rename then fills half the run, and a
# kill lands inside it about every other time.
slowed=()
if command -v strace >/dev/null; then
  slowed=(strace -f --seccomp-bpf -qq -o /dev/null -e trace=rename,renameat,renameat2
          -e inject=rename,renameat,renameat2:delay_enter=2000)
else
  echo "no strace: every kill lands at a plain random moment"
fi

# Starts run $1 in the background, slowed or not ($2 = 1 or 0); sets pid to the program's
# process (under strace, the tracer's child).
start_run() {
  local script
  script=$(run_script "$1")
  local command=("$program" --script "$script" --drive-c "$drive" --com1 "sim:seed=$((seed * 1000 + $1)),echoes=3000")
  if [ "$2" -eq 1 ] && [ ${#slowed[@]} -gt 0 ]; then
    "${slowed[@]}" "${command[@]}" >/dev/null 2>"$work/stderr" &
    local tracer=$!
    pid=""
    for _ in $(seq 1000); do
      pid=$(awk '{print $1}' "/proc/$tracer/task/$tracer/children" 2>/dev/null || true)
      [ -n "$pid" ] && break
      sleep 0.001
    done
    [ -n "$pid" ] || pid=$tracer
    job=$tracer
  else
    "${command[@]}" >/dev/null 2>"$work/stderr" &
    pid=$!
    job=$pid
  fi
}

# The calibration and the first timed scan, uninterrupted, just before the first run; then one
# whole run of each kind, whose length in wall time sets the range of its kill delays.
printf 'start %s\nat +600s key Alt+X\n' "$(date -u -d "@$((first - 600))" '+%Y-%m-%d %H:%M:%S')" \
  >"$work/calibrate.txt"
"$program" --script "$work/calibrate.txt" --drive-c "$drive" --com1 sim:seed=1 >/dev/null
duration_us=()
for kind in 0 1; do
  t0=$(now_us)
  start_run "$kind" "$kind"
  wait "$job"
  duration_us[$kind]=$(( $(now_us) - t0 ))
  echo "a whole run of 40 virtual minutes$([ "$kind" -eq 1 ] && echo ', renames held,') takes $((duration_us[kind] / 1000)) ms"
done
"$check" "$drive" --save "$work/counts" >/dev/null
: >"$work/temporaries"

RANDOM=$seed
killed=0
ended=0
interrupted=0
strict=0
failures=0
for i in $(seq 2 $((runs + 1))); do
  kind=$((i % 2))
  [ ${#slowed[@]} -gt 0 ] || kind=0
  # Runs are short and vary in length: kills within the first 80 % of the measured run nearly
  # always land inside it.
  range=$((duration_us[kind] * 8 / 10))
  [ "$range" -gt 0 ] || range=1  # a run that ended before a kill at once
  delay_us=$(( (RANDOM * 32768 + RANDOM) % range ))
  start_run "$i" "$kind"
  sleep "$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))"
  kill -KILL "$pid" 2>/dev/null || true
  status=0
  { wait "$job"; } 2>/dev/null || status=$?
  case $status in
    137) killed=$((killed + 1)); outcome="killed after $((delay_us / 1000)) ms" ;;
    0)
      ended=$((ended + 1)); outcome="ended before the kill"
      # It lasted less than the delay: later kills of its kind come sooner.
      duration_us[kind]=$delay_us ;;
    *) outcome="exit code $status: $(head -c 300 "$work/stderr")"; failures=$((failures + 1)) ;;
  esac
  [ "$kind" -eq 1 ] && outcome="$outcome, renames held"
  # After a kill, every raw byte added belongs to a scan of its index (the scan in progress is
  # lost, never written without its index line). The quit at a run's end writes its scan in
  # progress, as it should, so only kills in the first quarter of a run's measured length, long
  # before its quit even on a loaded machine, are checked so.
  killed_check=()
  if [ "$status" -eq 137 ] && [ "$delay_us" -lt $((duration_us[kind] / 4)) ]; then
    killed_check=(--killed)
    strict=$((strict + 1))
  fi
  if ! result=$("$check" "$drive" --previous "$work/counts" --save "$work/counts" "${killed_check[@]}"); then
    failures=$((failures + 1))
    echo "$result" | grep -v '^temporary' | sed 's/^/    /'
  fi
  # A rewrite left unfinished stays beside its file until the next rewrite of that file: this
  # kill left one when a temporary file is new or newer than at the previous look.
  find "$drive" -name '.*.tmp' -printf '%p %T@\n' | sort >"$work/temporaries.now"
  if [ "$status" -eq 137 ] && [ -n "$(comm -13 "$work/temporaries" "$work/temporaries.now")" ]; then
    interrupted=$((interrupted + 1))
    outcome="$outcome, mid-rewrite"
  fi
  mv "$work/temporaries.now" "$work/temporaries"
  printf 'run %2d  %s  %-56s %s\n' "$((i - 1))" "$(start_of "$i")" "$outcome" "$(echo "$result" | tail -1)"
done

echo
echo "$runs runs: $killed killed, $ended ended normally, $interrupted kills left a rewrite unfinished (the old file in place), $strict kills checked for raw bytes without their index line, $failures failures"
echo "day files: $(ls "$drive/PELKORV7/DATAS/STA" | tr '\n' ' ')"

echo
echo "clock campaign: $clock_runs runs at random earlier and later times on one drive C"
clock_drive=$work/clock_drive_c
scripts/make-demo-drive.sh "$clock_drive" >/dev/null
# A calibrated window and scan time, so every run counts from its first scan.
printf '%s\r\n' COM1 "   647" 70 70 "NO FILE" 33 " 1.2890625000E-01" 10 GB 0 \
  >"$clock_drive/PELKORV7/PK7.CFG"
clock_counts=$work/clock_counts
rm -f "$clock_counts"
# Seconds since the epoch of the first start; later starts stay within 20 days of it, so days
# are entered again and again.
centre=$(date -u -d '2004-03-10 12:00:00' +%s)
at=$centre
backwards=0
clock_failures=0
for i in $(seq 1 "$clock_runs"); do
  case $((RANDOM % 3)) in
    0) step=$(( (RANDOM % 59 + 1) * 60 )) ;;              # minutes
    1) step=$(( (RANDOM % 23 + 1) * 3600 )) ;;            # hours
    *) step=$(( (RANDOM % 9 + 1) * 86400 + RANDOM % 86400 )) ;;  # days
  esac
  if [ $((RANDOM % 2)) -eq 0 ]; then step=$((-step)); fi
  next=$((at + step))
  if [ $next -lt $((centre - 20 * 86400)) ] || [ $next -gt $((centre + 20 * 86400)) ]; then
    step=$((-step)); next=$((at + step))
  fi
  [ $step -lt 0 ] && backwards=$((backwards + 1))
  at=$next
  length=$(( (RANDOM % 30 + 5) * 60 ))
  script=$work/clock$i.txt
  printf 'start %s\nat +%ds key Alt+X\n' "$(date -u -d "@$at" '+%Y-%m-%d %H:%M:%S')" "$length" >"$script"
  status=0
  "$program" --script "$script" --drive-c "$clock_drive" \
    --com1 "sim:seed=$((seed * 1000 + i)),read=200,echoes=600" >/dev/null 2>"$work/stderr" || status=$?
  if [ "$status" -ne 0 ]; then
    clock_failures=$((clock_failures + 1))
    echo "  run $i: exit code $status: $(head -c 300 "$work/stderr")"
  fi
  if ! result=$("$check" "$clock_drive" --previous "$clock_counts" --save "$clock_counts"); then
    clock_failures=$((clock_failures + 1))
    echo "$result" | sed 's/^/    /'
  fi
done
echo "$clock_runs runs ($backwards started earlier than the run before), $clock_failures failures;" \
  "$(ls "$clock_drive/PELKORV7/DATAS/STA" | wc -l) day files, last look: $(echo "$result" | tail -1)"
failures=$((failures + clock_failures))

echo
echo "write failures injected at each write in turn:"
"$build/tests/robustness/pk7_robustness_tests" --gtest_filter='InjectedWriteFailure.*:RefusedWrite.*' \
  | grep -E '^\[ +(OK|FAILED|PASSED) +\]' || failures=$((failures + 1))
[ "$failures" -eq 0 ]
