#!/usr/bin/env bash
# The Windows reader of device records under Wine at 3,000 devices: a
# fixture made here (2,000 PCI functions, 20 of them USB controllers, every
# property the reader asks for; 1,000 USB nodes: 20 root hubs, 780 devices,
# 100 composite devices with two interface nodes each), served by the
# device-service stand-in to tests/win's device_records.exe. Prints the
# median and 10th/90th percentiles of the listing's own time (the program's
# performance counter around ListDeviceRecords) with every field and with
# none, and the service calls per record by function, from the stand-in's
# call log.
# usage: bench/records_wine.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/windows-x64}" && pwd)
rounds=${2:-21}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
windows_path() { echo "Z:$1" | tr / '\\'; }
mkdir -p "$work/app"
cp "$build/tests/win/device_records.exe" "$build/tests/e2e/tools/setupapi.dll" "$work/app/"
prefix=$build/wineprefix
[ -f "$prefix/system.reg" ] || "$here/cmake/wine-run.sh" "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1

python3 "$here/bench/make_records_fixture.py" "$work/records.devices"

# run FIELDS CALLS: one listing; its time (ms) and record count on stdout.
run() {
    local log=$work/$1.calls
    if [ "$2" = calls ]; then : >"$log"; fi
    HALVANE_TEST_DEVICES=$(windows_path "$work/records.devices") \
    HALVANE_TEST_CALLS=$([ "$2" = calls ] && windows_path "$log" || true) \
    WINEDLLOVERRIDES="setupapi=n;mscoree,mshtml=" \
        "$here/cmake/wine-run.sh" "$prefix" "$work/app/device_records.exe" "$1" time 2>&1 >/dev/null |
        sed -n 's/^records \([0-9]*\) ms \([0-9.]*\).*/\2 \1/p'
}
percentiles() { sort -n | awk '{ v[NR] = $1 } END { printf "median %.1f ms (p10 %.1f, p90 %.1f)", v[int((NR + 1) / 2)], v[int(NR * 0.1) + 1], v[int(NR * 0.9 + 0.5)] }'; }

for fields in all ids; do
    run "$fields" calls >"$work/$fields.first"
    records=$(awk '{ print $2 }' "$work/$fields.first")
    for _ in $(seq "$rounds"); do run "$fields" none; done | awk '{ print $1 }' >"$work/$fields.times"
    echo "$fields: $records records, $(percentiles <"$work/$fields.times") over $rounds rounds"
    awk -v records="$records" '{ count[$1]++ } END { for (f in count) total += count[f];
        printf "  calls per record: %.2f in all\n", total / records;
        for (f in count) printf "  %-36s %.2f\n", f, count[f] / records }' "$work/$fields.calls" | sort
done
