#!/usr/bin/env bash
# The Windows program's /json under Wine at 3,000 device nodes (the fixture
# of make_records_fixture.py, served by the device-service stand-in), and
# /report beside it: the median and 10th/90th percentiles of the whole run's
# wall time (Wine's start included), and the service calls per device node by
# function, from the stand-in's call log. With OTHER_DIST (the folder of
# another build's Halvane64.exe, say main's before a change), the same runs
# of that program, paired round by round.
# usage: bench/documents_wine.sh [BUILD_DIR] [ROUNDS] [OTHER_DIST]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/windows-x64}" && pwd)
rounds=${2:-11}
other=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
windows_path() { echo "Z:$1" | tr / '\\'; }
prefix=$build/wineprefix
[ -f "$prefix/system.reg" ] || "$here/cmake/wine-run.sh" "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1
python3 "$here/bench/make_records_fixture.py" "$work/records.devices"
nodes=$(grep -c '^0' "$work/records.devices")

programs=(this)
cp -r "$build/Halvane64" "$work/this"
cp "$build/tests/e2e/tools/setupapi.dll" "$work/this/"
if [ -n "$other" ]; then
    programs+=(other)
    cp -r "$other" "$work/other"
    cp "$build/tests/e2e/tools/setupapi.dll" "$work/other/"
fi

# run PROGRAM OPTION LOG: one run writing OPTION's file; its wall time in ms.
run() {
    local calls=
    [ "$3" = none ] || { calls=$(windows_path "$work/$3"); : >"$work/$3"; }
    local start end
    start=$(date +%s%N)
    HALVANE_TEST_DEVICES=$(windows_path "$work/records.devices") HALVANE_TEST_CALLS=$calls \
    WINEDLLOVERRIDES="setupapi=n;mscoree,mshtml=" \
        "$here/cmake/wine-run.sh" "$prefix" "$work/$1/Halvane64.exe" "$2" "$(windows_path "$work/out")" >/dev/null 2>&1 ||
        { echo "$1 $2 failed" >&2; exit 1; }
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
percentiles() { sort -n | awk '{ v[NR] = $1 } END { printf "median %d ms (p10 %d, p90 %d)", v[int((NR + 1) / 2)], v[int(NR * 0.1) + 1], v[int(NR * 0.9 + 0.5)] }'; }

for option in /json /report; do
    for program in "${programs[@]}"; do
        run "$program" "$option" "$program${option#/}.calls" >/dev/null
        : >"$work/$program${option#/}.times"
    done
    # Paired: each round runs every program once, in turn.
    for _ in $(seq "$rounds"); do
        for program in "${programs[@]}"; do run "$program" "$option" none >>"$work/$program${option#/}.times"; done
    done
    for program in "${programs[@]}"; do
        echo "$program $option: $(percentiles <"$work/$program${option#/}.times") over $rounds rounds, $nodes device nodes"
        tr -d '\r' <"$work/$program${option#/}.calls" | awk -v nodes="$nodes" '/^SetupDi/ { count[$1]++ }
            END { for (f in count) total += count[f]; printf "  calls per device node: %.2f in all\n", total / nodes;
                  for (f in count) printf "  %-36s %.2f\n", f, count[f] / nodes }' | sort
    done
done
