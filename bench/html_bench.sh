#!/usr/bin/env bash
# --html against --json on the same trees: time (bench/paired_runs.py, the
# ratio to --json in the same round) and size (bytes per device beside the
# fixed part), at 10,000 PCI functions in the spread and pcie layouts, 1,000
# USB devices, and this machine's /sys. Each page must stay within 1.5 times
# --json's time and 1 KB a device plus 40 KB; status 1 when one does not.
# usage: bash bench/html_bench.sh [COUNT] [ROUNDS]   (10000, 11)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
count=${1:-10000} rounds=${2:-11}
report=${REPORT:-build/native/console/halvane-report}
[ -x "$report" ] || { echo "no $report: cmake --build --preset native --target halvane-report"; exit 1; }
dir=$(mktemp -d /dev/shm/halvane-html-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT
trees=()
for layout in spread pcie; do
    python3 bench/make_sysfs_tree.py "$dir/$layout" "$count" "$layout" data/pci.ids
    trees+=("$dir/$layout")
done
python3 bench/make_sysfs_tree.py "$dir/usb" $((count / 10)) usb data/pci.ids
trees+=("$dir/usb")
[ -d /sys/bus/pci/devices ] && trees+=(/sys)

status=0
for tree in "${trees[@]}"; do
    "$report" --json --sys-root "$tree" >"$dir/doc.json" || { echo "--json failed on $tree"; exit 1; }
    "$report" --html --sys-root "$tree" >"$dir/page.html" || { echo "--html failed on $tree"; exit 1; }
    devices=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["devices"]))' "$dir/doc.json")
    size=$(stat -c %s "$dir/page.html")
    limit=$((devices * 1024 + 40 * 1024))
    echo "== $tree: $devices devices; --html $size bytes ($((size / (devices > 0 ? devices : 1))) a device), limit $limit; --json $(stat -c %s "$dir/doc.json") bytes"
    [ "$size" -le "$limit" ] || { echo "FAIL: the page is larger than 1 KB a device plus 40 KB"; status=1; }
    python3 bench/paired_runs.py "$rounds" "$(basename "$tree")" "$devices" json html -- \
        "$report --json --sys-root $tree" "$report --html --sys-root $tree" | tee "$dir/times.txt"
    ratio=$(awk '$3 == "html" { for (i = 1; i < NF; i++) if ($i == "ratio") { split($(i + 1), r, "/"); print r[1] } }' "$dir/times.txt")
    if [ -n "$ratio" ] && awk -v r="$ratio" 'BEGIN { exit !(r > 1.5) }'; then
        echo "FAIL: --html takes $ratio times --json's time"; status=1
    fi
done
exit $status
