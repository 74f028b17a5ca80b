#!/usr/bin/env bash
# Windows must refuse to start the program when its support library is missing:
# the program binds Sennet by ordinal through its import table.
#   needs_sennet.sh WINE_RUN PREFIX DIST_DIR WORK_DIR
set -uo pipefail
wine_run=$1 prefix=$2 dist=$3 work=$4
rm -rf "$work" && mkdir -p "$work" && cp -r "$dist"/. "$work"/ || exit 2
rm -f "$work"/Sennet*.dll
program=$(ls "$work"/Halvane*.exe)
# The current directory is searched for libraries too: run from the copy.
cd "$work" || exit 2
# The loader names the missing library on its error channel.
output=$(WINEDEBUG=err+module timeout $((60 * ${HALVANE_TEST_TIME_FACTOR:-1})) "$wine_run" "$prefix" "$program" 2>&1)
status=$?
echo "$output"
if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
    echo "FAIL: the program started without its support library (status $status)"
    exit 1
fi
# STATUS_DLL_NOT_FOUND, as the loader reports it.
grep -qi "c0000135" <<<"$output" || { echo "FAIL: not refused for a missing library"; exit 1; }
echo "refused as expected (status $status)"
