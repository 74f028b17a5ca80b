#!/usr/bin/env bash
# The rescan of the Windows program under Wine: the UI driver starts
# Halvane64 beside the device-service stand-in serving a fixture of 300 or
# 3,000 devices, waits for the first scan, then sends the refresh command
# RESCANS times, reading its stopwatch after each (the refresh is handled
# before the driver's next message is answered). Prints the median and the
# 10th/90th percentiles in milliseconds per fixture. Needs an X display
# (run it under xvfb-run).
#
# usage: bench/rescan_wine.sh [BUILD_DIR] [RESCANS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/windows-x64}" && pwd)
rescans=${2:-60}
dist=$build/Halvane64 tools=$build/tests/e2e/tools prefix=$build/wineprefix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
windows_path() { echo "Z:$1" | tr / '\\'; }

for n in 300 3000; do
    run=$work/$n
    mkdir -p "$run/driver"
    cp -r "$dist" "$run/app"
    cp "$tools/setupapi.dll" "$run/app/"
    cp "$tools/ui_driver.exe" "$tools/ui_probe.dll" "$run/driver/"
    cp "$here/tests/e2e/fixtures/rescan-$n.devices" "$run/devices.txt"
    { echo wait; for _ in $(seq "$rescans"); do echo "command 4010"; echo stopwatch; done; echo close; } >"$run/script"
    [ -f "$prefix/system.reg" ] || "$here/cmake/wine-run.sh" "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1
    (
        cd "$run"
        HALVANE_TEST_DEVICES=$(windows_path "$run/devices.txt") \
        WINEDLLOVERRIDES="setupapi=n;mscoree,mshtml=" \
            "$here/cmake/wine-run.sh" "$prefix" "$run/driver/ui_driver.exe" \
            "$(windows_path "$run/app/Halvane64.exe")" script >"$run/output" 2>"$run/errors" || true
    )
    # The first stopwatch line after "wait" also holds the start; drop it.
    tr -d '\r' <"$run/output" | sed -n 's/^stopwatch: //p' | tail -n +2 | sort -n >"$run/times"
    count=$(wc -l <"$run/times")
    [ "$count" -gt 0 ] || { echo "$n devices: no figures (driver output in $run/output)"; cat "$run/output" "$run/errors"; exit 1; }
    pick() { sed -n "$(( ($1 * count + 99) / 100 ))p" "$run/times"; }
    echo "$n devices: rescan median $(pick 50) ms, p10 $(pick 10) ms, p90 $(pick 90) ms over $count rescans"
done
