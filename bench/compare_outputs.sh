#!/usr/bin/env bash
# Two builds of halvane-report, byte for byte: every output (the report with
# LF and CR LF, -l, -lv, -t, --json, --csv, --prometheus, each also through
# -o FILE) on synthetic trees of every layout bench/make_sysfs_tree.py makes,
# a hostile tree (tests/console/hostile_tree.sh, plus USB devices the lists
# lack that name themselves in UTF-8) and this machine's /sys. The metrics'
# scan time is left out of the comparison. Prints each difference; status 1
# when there is one.
# usage: bench/compare_outputs.sh BEFORE AFTER [COUNT]   (COUNT: 2000)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
before=$(realpath "$1") after=$(realpath "$2") count=${3:-2000}
source tests/console/test_kit.sh compare
source tests/console/hostile_tree.sh
device usb/devices/1-2 idVendor=f0f0 idProduct=0f0f bDeviceClass=ff speed=480 \
    "manufacturer=Müller Geräte" "product=Zähler ▶ Ω"
device usb/devices/1-3 idVendor=1d6b idProduct=f00d bDeviceClass=00 speed=5000 "product=Ünknown"
trees=("$root")
for layout in spread own-vendor bound pcie usb; do
    python3 bench/make_sysfs_tree.py "$dir/$layout" "$count" "$layout" data/pci.ids
    trees+=("$dir/$layout")
done
[ -d /sys/bus/pci/devices ] && trees+=(/sys)

differ=0
# Both programs run at once (cmp's two inputs), so each has its own -o file.
run() {  # PROGRAM TREE FORM... : its output on standard output, then in -o FILE
    local program=$1 tree=$2 file=$dir/out-$BASHPID
    shift 2
    "$program" "$@" --sys-root "$tree" 2>&1 | grep -v '^halvane_scan_timestamp_seconds '
    echo "status ${PIPESTATUS[0]}"
    rm -f "$file"
    "$program" "$@" -o "$file" --sys-root "$tree" >/dev/null 2>&1
    [ ! -e "$file" ] || grep -v '^halvane_scan_timestamp_seconds ' "$file"
    rm -f "$file"
}
for tree in "${trees[@]}"; do
    for form in "" "--crlf" "-l" "-lv" "-t" "--json" "--csv" "--prometheus" "-l --bus usb"; do
        # shellcheck disable=SC2086
        if ! cmp -s <(run "$before" "$tree" $form) <(run "$after" "$tree" $form); then
            echo "DIFFERENT: ${form:-(report)} on $tree"
            # shellcheck disable=SC2086
            diff <(run "$before" "$tree" $form) <(run "$after" "$tree" $form) | head -5
            differ=1
        fi
    done
    echo "compared: $tree"
done
exit $differ
