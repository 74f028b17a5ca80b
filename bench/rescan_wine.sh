#!/usr/bin/env bash
# The rescan of the Windows program under Wine: the UI driver starts
# Halvane64 beside the device-service stand-in serving a fixture of 300 or
# 3,000 devices, waits for the first scan, then sends the refresh command
# RESCANS times, reading its stopwatch after each (the refresh is handled
# before the driver's next message is answered). Prints the median and the
# 10th/90th percentiles in milliseconds per fixture. Needs an X display
# (run it under xvfb-run).
#
# With REQUESTS=1 it counts window-server requests instead: the Wine server
# traces every request (wineserver -d), Halvane64 runs once with no rescan
# and once with RESCANS, and the difference of its own requests (the
# driver's left out) per rescan and per device is printed.
#
# With CALLS=1 it counts the calls the program makes to the device-setup
# service instead (the stand-in logs each): one run with no rescan, one with
# RESCANS, and the difference per rescan printed for each function, so a
# change can show that a rescan asks the service for no more than before.
#
# usage: [REQUESTS=1 | CALLS=1] bench/rescan_wine.sh [BUILD_DIR] [RESCANS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/windows-x64}" && pwd)
rescans=${2:-60}
. "$here/bench/wine_bench.sh"

# run N RESCANS: Halvane64 beside the stand-in serving rescan-N.devices,
# driven through RESCANS refreshes; the driver's transcript in $work/N/output.
run() {
    local run=$work/$1
    prepare "$run" "$here/tests/e2e/fixtures/rescan-$1.devices"
    { echo wait; for _ in $(seq "$2"); do echo "command 4010"; echo stopwatch; done; echo close; } >"$run/script"
    drive "$run" app/Halvane64.exe
}

# requests OFFSET: Halvane64's window-server requests in the server's trace
# from byte OFFSET on: those of the threads of the process made from
# Halvane64.exe (the trace's create_file of the program, then new_process by
# the same thread, gives its pid).
requests() {
    tail -c +$(($1 + 1)) "$work/server.log" | python3 -c "$(cat <<'PY'
import re, sys
opened, pids, tids, count = {}, set(), set(), 0
for line in sys.stdin:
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
)"
}

if [ "${REQUESTS:-}" = 1 ]; then start_server -d; else start_server; fi
# calls N RESCANS: the stand-in's log of the run, in $work/calls-N-RESCANS
# (beside the run folder, which the next run of N replaces).
calls() {
    : >"$work/calls-$1-$2"
    HALVANE_TEST_CALLS=$(windows_path "$work/calls-$1-$2") run "$1" "$2"
}

for n in 300 3000; do
    if [ "${CALLS:-}" = 1 ]; then
        calls "$n" 0
        calls "$n" "$rescans"
        echo "$n devices, device-service calls per rescan ($rescans rescans):"
        python3 - "$work/calls-$n-0" "$work/calls-$n-$rescans" "$rescans" <<'PY'
import collections, sys
count = lambda path: collections.Counter(line.split(" ", 1)[0] for line in open(path, errors="replace"))
idle, busy, rescans = count(sys.argv[1]), count(sys.argv[2]), int(sys.argv[3])
for function in sorted(set(idle) | set(busy)):
    print(f"  {function}: {(busy[function] - idle[function]) / rescans:g}")
PY
        continue
    fi
    if [ "${REQUESTS:-}" = 1 ]; then
        offset=$(stat -c %s "$work/server.log")
        run "$n" 0
        idle=$(requests "$offset")
        offset=$(stat -c %s "$work/server.log")
        run "$n" "$rescans"
        busy=$(requests "$offset")
        awk -v n="$n" -v r="$rescans" -v a="$idle" -v b="$busy" 'BEGIN {
            printf "%d devices: %.0f window-server requests per rescan, %.2f per device (%d rescans)\n",
                   n, (b - a) / r, (b - a) / r / n, r }'
        continue
    fi
    run "$n" "$rescans"
    # The first stopwatch line after "wait" also holds the start; drop it.
    stopwatches "$work/$n" | tail -n +2 >"$work/$n/times"
    read -r median p10 p90 < <(percentiles "$work/$n/times") ||
        { echo "$n devices: no figures"; cat "$work/$n/output" "$work/$n/errors"; exit 1; }
    echo "$n devices: rescan median $median ms, p10 $p10 ms, p90 $p90 ms over $(wc -l <"$work/$n/times") rescans"
done
