#!/usr/bin/env bash
# mandoc -Tlint over every page: nothing above STYLE (skipped, exit 77, without mandoc).
# usage: mandoc_lint.sh PAGE...
command -v mandoc >/dev/null 2>&1 || { echo "mandoc not installed"; exit 77; }
said=$(mandoc -Tlint -W warning "$@" 2>&1)
[ -z "$said" ] || { echo "$said"; exit 1; }
echo "mandoc: $# pages clean"
