#!/usr/bin/env bash
# Builds the Debian package of the station into build/package/: a station build (Release, no
# tests, no benchmarks) packed by CPack, its Depends taken from the shared libraries the
# programs link; lintian then checks it (errors fail). With --arch arm64 the same package is
# cross-built for a 64-bit Raspberry Pi (Debian's cross toolchain and arm64 multiarch
# libraries), and the test suite of an arm64 build runs under qemu-user (outside CI).
# usage: scripts/package.sh [--arch arm64]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${PK7_JOBS:-6}
mkdir -p build/package
if [ "${1:-}" = "--arch" ]; then
  [ "${2:-}" = "arm64" ] || { echo "package.sh: only --arch arm64 is known" >&2; exit 2; }
  toolchain="$PWD/cmake/aarch64-linux-gnu.cmake"
  build=build/station-arm64
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DPK7_TESTS=OFF -DPK7_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
  cmake --build "$build" -j"$jobs" >&2
  (cd "$build" && cpack -G DEB -B "$PWD/../package" >&2)
  deb=$(ls -t build/package/pelkorv7_*_arm64.deb | head -n 1)
  if command -v lintian >/dev/null 2>&1; then lintian --fail-on error "$deb" >&2; fi
  # The suite of an arm64 build, each test program under qemu-user.
  tests=build/test-arm64
  cmake -S . -B "$tests" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPK7_BENCH=OFF >/dev/null
  cmake --build "$tests" -j"$jobs" >&2
  start=$(date +%s)
  status=0
  ctest --test-dir "$tests" -j"$jobs" --output-on-failure >"$tests/ctest.log" 2>&1 || status=$?
  echo "arm64 tests under qemu-user: $(tail -n 3 "$tests/ctest.log" | head -n 1)" \
       "in $(( $(date +%s) - start )) s (log: $tests/ctest.log)" >&2
  echo "$deb"
  exit "$status"
fi
build=build/station
cmake --preset station >/dev/null
cmake --build "$build" -j"$jobs" >&2
(cd "$build" && cpack -G DEB -B "$PWD/../package" >&2)
deb=$(ls -t build/package/pelkorv7_*_"$(dpkg --print-architecture)".deb | head -n 1)
if command -v lintian >/dev/null 2>&1; then
  # Errors fail the build; warnings are shown.
  lintian --fail-on error "$deb" >&2
fi
echo "$deb"
