#!/usr/bin/env bash
# Prepares a demo drive C in DIR: the station's directory tree, settings for COM1 in English
# with no calibrated window (so the calibration runs first, on the simulated box), an observer
# description of an invented station, and the day marker. Run the main program on it with
#   Pelkorv7 --drive-c DIR --com1 sim
# Existing settings, observer and marker files are kept unless --reset is given; the data
# folders are never touched.
set -euo pipefail

usage() { echo "usage: $0 [--reset] DIR" >&2; exit 2; }
reset=0
if [ "${1:-}" = "--reset" ]; then reset=1; shift; fi
[ $# -eq 1 ] || usage
drive=$1
home="$drive/PELKORV7"

mkdir -p -- "$home/DATAS/STA" "$home/DATAS/RMOB" "$home/DATAS/RAW" "$home/DATAS/NDX" "$home/DATAS/SHT"

# Writes the lines given (code page 437 is ASCII here), each ended by CR LF, replacing the file
# in one rename.
write_lines() {
  local file=$1; shift
  if [ -e "$file" ] && [ "$reset" -eq 0 ]; then
    echo "kept $file"
    return
  fi
  local temporary
  temporary=$(mktemp -- "$file.XXXXXX")
  if [ $# -gt 0 ]; then printf '%s\r\n' "$@" >"$temporary"; fi
  chmod 644 -- "$temporary"
  mv -f -- "$temporary" "$file"
  echo "wrote $file"
}

# Port, window (none yet: calibrate), high and low thresholds, recording, scan time, point
# period, dead time, language, save interval (0: at every echo).
write_lines "$home/PK7.CFG" \
  "COM1" "     0" "70" "70" "NO FILE" "0" " 0.0000000000E+00" "0" "GB" "0"

write_lines "$home/OBSERVER.CFG" \
  "[FIRST NAME]" "Marie" \
  "[NAME]" "Exemple" \
  "[COUNTRY]" "France" \
  "[CITY]" "Orleans" \
  "[LONGITUDE Deg]" "001" \
  "[LONGITUDE MN]" "54" \
  "[LONGITUDE Sec]" "30" \
  "[LONGITUDE +/-]" "-" \
  "[LATITUDE Deg]" "47" \
  "[LATITUDE MN]" "54" \
  "[LATITUDE Sec]" "10" \
  "[LATITUDE +/-]" "+" \
  "[FREQUENCY]" "143.050 MHz" \
  "[ANTENNA]" "3-element Yagi" \
  "[AZIMUT Deg]" "135" \
  "[ELEVATION Deg]" "15" \
  "[PRE-AMPLIFIER]" "Demo LNA 20 dB" \
  "[RECEIVER]" "Demo SDR, CW 143.049 MHz" \
  "[OBSERVING METHOD]" "Pelkor v 7.1 Software" \
  "[REMARKS]" "Demo PC"

# The day marker: empty, so the first start is a new day and creates the day's files.
write_lines "$home/sauve"
