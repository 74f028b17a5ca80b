#!/usr/bin/env bash
# The start of the Windows program under Wine against a tiny dialog (a bench
# tool built by the windows presets: bench/tiny_dialog.cpp, the least a
# Win32 program does to show a dialog). Halvane64 runs beside the
# device-service stand-in serving no devices or a fixture of 300 or 3,000
# (tests/e2e/fixtures/rescan-N.devices). Beside them the tree dialog (the
# tiny dialog with the version 6 common controls and an empty tree view)
# shows what such a tree costs before the program does anything of its own.
#
# "Start" is the UI driver's CreateProcess of the program; "populated" is
# the moment the driver, polling every millisecond, first finds the main
# dialog visible with its base title (no scan running), its tree holding
# every item the fixture makes (roots, vendors and devices, counted once
# before the timed runs) and the program's UI thread answering the count
# (for the tiny dialog: its dialog visible and answering). The driver's
# stopwatch (the performance counter) gives the time between the two; the
# driver's own start and Wine's are outside it. One Wine server and the
# prefix's services stay up through all runs, and the three programs take
# turns, so a change of load falls on all of them.
#
# Prints the median and the 10th/90th percentiles in milliseconds of each,
# and the ratio of each fixture's median to the tiny dialog's. Needs an X
# display (run it under xvfb-run).
#
# usage: bench/startup_wine.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/windows-x64}" && pwd)
runs=${2:-21}
. "$here/bench/wine_bench.sh"

start_server
kinds="tiny tree 0 300 3000"
for kind in $kinds; do
    run=$work/$kind
    case $kind in
    tiny | tree)
        prepare "$run" "$here/tests/e2e/fixtures/nothing.devices"
        cp "$build/bench/${kind}_dialog.exe" "$run/app/"
        program=app/${kind}_dialog.exe items=0
        ;;
    0)
        prepare "$run" "$here/tests/e2e/fixtures/nothing.devices"
        program=app/Halvane64.exe items=0
        ;;
    *)
        prepare "$run" "$here/tests/e2e/fixtures/rescan-$kind.devices"
        program=app/Halvane64.exe
        # The items the fixture makes, read once from the tree.
        printf 'wait\ntree\nclose\n' >"$run/script"
        drive "$run" "$program"
        items=$(tr -d '\r' <"$run/output" | grep -c '^[0-9]') || true
        [ "$items" -gt 0 ] || { echo "$kind devices: no tree"; cat "$run/output" "$run/errors"; exit 1; }
        ;;
    esac
    printf 'populated %s\nstopwatch\nclose\n' "$items" >"$run/script"
    echo "$program" >"$run/program"
    : >"$run/times"
done
# One untimed round first: the files the programs read are then cached.
for round in $(seq 0 "$runs"); do
    for kind in $kinds; do
        run=$work/$kind
        drive "$run" "$(cat "$run/program")"
        [ "$round" -gt 0 ] || continue
        stopwatches "$run" >>"$run/times"
        grep -q '^exit: ' "$run/output" || { echo "$kind: the run failed"; cat "$run/output" "$run/errors"; exit 1; }
    done
done
declare -A median label
for kind in $kinds; do
    read -r median[$kind] p10 p90 < <(percentiles "$work/$kind/times")
    case $kind in tiny | tree) label[$kind]="$kind dialog" ;; *) label[$kind]="$kind devices" ;; esac
    printf '%-12s start median %6s ms, p10 %6s ms, p90 %6s ms over %d runs\n' "${label[$kind]}" "${median[$kind]}" "$p10" "$p90" "$runs"
done
for kind in tree 0 300 3000; do
    awk -v k="${label[$kind]}" -v a="${median[$kind]}" -v t="${median[tiny]}" 'BEGIN { printf "%s / tiny dialog: %.2f\n", k, a / t }'
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
