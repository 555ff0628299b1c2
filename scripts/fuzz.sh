#!/usr/bin/env bash
# Fuzzes every reader of outside input (settings, observer, count files, marker, scenario
# script, host configuration, zip archives, WAV recordings) with libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, the targets side by side.
#
#   scripts/fuzz.sh [--ci] [--seconds N] [TARGET...]
#
# Default: 600 s a target. --ci: 20 s a target (the bounded run of scripts/test.sh). Each
# target starts from its committed seeds (tests/fuzz/corpus/TARGET) and keeps what it finds in
# build/fuzz/corpus/TARGET; a crash, a sanitizer report or an input slower than 10 s leaves its
# input in build/fuzz/artifacts/TARGET and fails the run. Replay one with
#   build/fuzz/tests/fuzz/pk7_fuzz_TARGET FILE
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ci) seconds=20; shift ;;
    --seconds) seconds=$2; shift 2 ;;
    -*) echo "usage: $0 [--ci] [--seconds N] [TARGET...]" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(settings observer count_files marker scenario host_config zip wav)

scripts/deps.sh
build=build/fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPK7_SANITIZE=ON -DPK7_BENCH=OFF -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j "$(nproc)" --target pk7_fuzz_targets >/dev/null

# The targets write their files on a drive C in the temporary folder: memory when there is one.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export UBSAN_OPTIONS=print_stacktrace=1

pids=()
for target in "${targets[@]}"; do
  [ -x "$build/tests/fuzz/pk7_fuzz_$target" ] || { echo "no fuzz target $target" >&2; exit 2; }
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  "$build/tests/fuzz/pk7_fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "tests/fuzz/corpus/$target" >"$build/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
printf '%-12s %10s %8s %6s %7s  %s\n' target runs "runs/s" cover corpus result
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  log=$build/$target.log
  stat() { grep -E "^stat::$1:" "$log" | awk '{print $2}' | tail -1 || true; }
  cover=$(grep -Eo 'cov: [0-9]+' "$log" | tail -1 | awk '{print $2}' || true)
  corpusSize=$(find "$build/corpus/$target" -type f | wc -l)
  if [ "$status" -eq 0 ]; then
    result=clean
  else
    result="FAILED (exit $status): $(ls -t "$build/artifacts/$target" 2>/dev/null | head -1)"
    failed=1
  fi
  printf '%-12s %10s %8s %6s %7s  %s\n' "$target" "$(stat number_of_executed_units)" \
    "$(stat average_exec_per_sec)" "${cover:-?}" "$corpusSize" "$result"
  if [ "$status" -ne 0 ]; then
    grep -E 'ERROR|runtime error|broken promise|SUMMARY' "$log" | head -5 | sed 's/^/    /' || true
  fi
done
echo "$seconds s a target"
exit "$failed"
