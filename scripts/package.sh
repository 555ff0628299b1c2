#!/usr/bin/env bash
# Builds the Debian package of the station for this machine's architecture into build/package/:
# a station build (Release, no tests, no benchmarks) packed by CPack, its Depends taken from the
# shared libraries the programs link. Runs lintian on it when lintian is installed.
# usage: scripts/package.sh [--arch arm64]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--arch" ]; then
  echo "package.sh: cross builds are not made yet" >&2  # TODO(#19): arm64 under qemu-user
  exit 2
fi
build=build/station
cmake --preset station -DCPACK_PACKAGE_DIRECTORY="$PWD/build/package" >/dev/null
cmake --build "$build" -j"${PK7_JOBS:-6}"
mkdir -p build/package
(cd "$build" && cpack -G DEB -B "$PWD/../package" >/dev/null)
deb=$(ls -t build/package/pelkorv7_*.deb | head -n 1)
if command -v lintian >/dev/null 2>&1; then
  # Errors fail the build; warnings are shown.
  lintian --fail-on error "$deb" >&2
fi
echo "$deb"
