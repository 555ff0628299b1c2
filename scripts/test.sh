#!/usr/bin/env bash
# Builds everything and runs every test: once in a normal build, once with AddressSanitizer and
# UndefinedBehaviorSanitizer, once with ThreadSanitizer (the window and sound threads); then
# every fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/check-format.sh
scripts/check-layers.sh
jobs=$(nproc)
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPK7_WERROR=ON >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DPK7_SANITIZE=ON -DPK7_WERROR=ON -DPK7_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPK7_TSAN=ON -DPK7_WERROR=ON -DPK7_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j "$jobs"
# Bounded fuzzing of every reader of outside input: 20 s a target, the targets side by side.
scripts/fuzz.sh --ci
# The Debian package: its file list, and its programs unpacked into a scratch root.
scripts/check-package.sh
# The observer's journey from that package to a published month, against the box's truth.
PK7_JOURNEY_DEB=$(ls -t build/package/pelkorv7_*_"$(dpkg --print-architecture)".deb | head -n 1) \
  build/test/tests/journey/pk7_journey_test
