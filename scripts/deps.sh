#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (apt-get; sudo when not root).
set -euo pipefail
packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev libzip-dev zlib1g-dev
          fonts-pc-extra libfreetype-dev googletest libgtest-dev libgmock-dev libbenchmark-dev zip
          unzip clang libclang-rt-14-dev libjpeg62-turbo-dev libcurl4-openssl-dev
          lintian xvfb xauth clang-format libmicrohttpd-dev chromium python3
          python3-pyftpdlib python3-openssl openssl
          libsqlite3-dev sqlite3)
# The installer's terminal test reads its screen through a VT emulator.
packages+=(python3-pyte)
# The metrics' linter promtool comes only with the server (19 MB, 96 MB installed); mandoc
# lints the man pages.
packages+=(prometheus mandoc)
# The MQTT link, and for its tests the broker, openssl for their certificates and a JSON reader.
packages+=(libmosquitto-dev mosquitto openssl nlohmann-json3-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
