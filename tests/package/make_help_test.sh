#!/usr/bin/env bash
# make_help_test.sh SOURCE_DIR: `make help` lists every target the Makefile defines.
set -uo pipefail
src=$1
help=$(make -s -C "$src" help)
missing=""
for target in $(grep -E '^[a-z][a-z0-9-]*:' "$src/Makefile" | cut -d: -f1 | sort -u); do
    grep -qE "make (.*/ )?$target( |$)" <<< "$help" || missing="$missing $target"
done
[ -z "$missing" ] || { echo "FAIL: make help does not list:$missing"; exit 1; }
echo "make help lists every target"
