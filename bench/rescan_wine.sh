#!/usr/bin/env bash
# The rescan of the Windows program under Wine: the UI driver starts
# Halvane64 beside the device-service stand-in serving a fixture of 300 or
# 3,000 devices, waits for the first scan, then sends the refresh command
# RESCANS times, reading its stopwatch after each (the refresh is handled
# before the driver's next message is answered). Prints the median and the
# 10th/90th percentiles in milliseconds per fixture. Needs an X display
# (run it under xvfb-run).
#
# With REQUESTS=1 it counts window-server requests instead: Halvane64 runs
# under WINEDEBUG=+server once with no rescan and once with RESCANS, and the
# difference of its own requests (the driver's left out) per rescan and per
# device is printed.
#
# usage: [REQUESTS=1] bench/rescan_wine.sh [BUILD_DIR] [RESCANS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/windows-x64}" && pwd)
rescans=${2:-60}
dist=$build/Halvane64 tools=$build/tests/e2e/tools prefix=$build/wineprefix
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
windows_path() { echo "Z:$1" | tr / '\\'; }

# run N RESCANS: Halvane64 beside the stand-in serving rescan-N.devices,
# driven through RESCANS refreshes; the driver's transcript in $work/N/output.
run() {
    local n=$1 count=$2 run=$work/$1
    rm -rf "$run"
    mkdir -p "$run/driver"
    cp -r "$dist" "$run/app"
    cp "$tools/setupapi.dll" "$run/app/"
    cp "$tools/ui_driver.exe" "$tools/ui_probe.dll" "$run/driver/"
    cp "$here/tests/e2e/fixtures/rescan-$n.devices" "$run/devices.txt"
    { echo wait; for _ in $(seq "$count"); do echo "command 4010"; echo stopwatch; done; echo close; } >"$run/script"
    (
        cd "$run"
        HALVANE_TEST_DEVICES=$(windows_path "$run/devices.txt") \
        WINEDLLOVERRIDES="setupapi=n;mscoree,mshtml=" \
            "$here/cmake/wine-run.sh" "$prefix" "$run/driver/ui_driver.exe" \
            "$(windows_path "$run/app/Halvane64.exe")" script >"$run/output" 2>"$run/errors" || true
    )
}

# requests N: Halvane64's window-server requests in the last run: those of
# the threads of the process made from Halvane64.exe (the trace's create_file
# of the program, then new_process by the same thread, gives its pid).
requests() {
    python3 - "$work/$1/errors" <<'PY'
import re, sys
opened, pids, tids, count = {}, set(), set(), 0
for line in open(sys.argv[1], errors="replace"):
    m = re.match(r"([0-9a-f]{4}): (\w+)\((\) = )?", line)
    if not m:
        continue
    tid, request, reply = m.group(1), m.group(2), m.group(3)
    if request == "create_file" and not reply:
        opened[tid] = "Halvane64.exe" in line
    elif request == "new_process" and reply and opened.get(tid):
        pids.add(re.search(r"pid=([0-9a-f]+)", line).group(1))
    elif request in ("init_first_thread", "init_thread") and reply:
        pid = re.search(r"pid=([0-9a-f]+)", line)
        if pid and pid.group(1) in pids:
            tids.add(tid)
    if not reply and tid in tids:
        count += 1
print(count)
PY
}

[ -f "$prefix/system.reg" ] || "$here/cmake/wine-run.sh" "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1
for n in 300 3000; do
    if [ "${REQUESTS:-}" = 1 ]; then
        export WINEDEBUG=+server
        run "$n" 0
        idle=$(requests "$n")
        run "$n" "$rescans"
        busy=$(requests "$n")
        unset WINEDEBUG
        awk -v n="$n" -v r="$rescans" -v a="$idle" -v b="$busy" 'BEGIN {
            printf "%d devices: %.0f window-server requests per rescan, %.2f per device (%d rescans)\n",
                   n, (b - a) / r, (b - a) / r / n, r }'
        continue
    fi
    run "$n" "$rescans"
    run=$work/$n
    # The first stopwatch line after "wait" also holds the start; drop it.
    tr -d '\r' <"$run/output" | sed -n 's/^stopwatch: //p' | tail -n +2 | sort -n >"$run/times"
    count=$(wc -l <"$run/times")
    [ "$count" -gt 0 ] || { echo "$n devices: no figures (driver output in $run/output)"; cat "$run/output" "$run/errors"; exit 1; }
    pick() { sed -n "$(( ($1 * count + 99) / 100 ))p" "$run/times"; }
    echo "$n devices: rescan median $(pick 50) ms, p10 $(pick 10) ms, p90 $(pick 90) ms over $count rescans"
done
