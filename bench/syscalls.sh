#!/usr/bin/env bash
# System calls per device of halvane-report, counted with strace -c -f on
# synthetic sysfs trees (bench/make_sysfs_tree.py): COUNT PCI functions in the
# spread and bound distributions (report, -l, -t, --json) and in the pcie
# layout (also -lv, which reads the link and AER files as --json does) and
# COUNT/10 USB devices (-l, -t, --json). Per device is (calls on the tree - calls on an
# empty tree) / devices, so start-up does not count. With BEFORE set to
# another build of halvane-report, it is counted beside.
#
# usage: [BEFORE=old/halvane-report] bench/syscalls.sh [HALVANE_REPORT] [COUNT]
set -euo pipefail
cd "$(dirname "$0")/.."
report=${1:-build/native/console/halvane-report}
count=${2:-10000}
before=${BEFORE:-}
command -v strace >/dev/null || { echo "strace is not installed (scripts/setup.sh installs it)"; exit 1; }
work=$(mktemp -d /tmp/halvane-syscalls-XXXXXX)
trap 'rm -rf "$work"' EXIT
ids=$PWD/data/pci.ids

# calls BINARY TREE OPTIONS...: the total of strace's summary.
calls() {
    local binary=$1 tree=$2
    shift 2
    strace -c -f -o "$work/summary" "$binary" "$@" --sys-root "$tree" >/dev/null 2>&1 || true
    awk '$NF == "total" { print $4 }' "$work/summary"
}

python3 bench/make_sysfs_tree.py "$work/empty" 0 spread "$ids"
usb_count=$((count / 10))
binaries=("$report")
[ -z "$before" ] || binaries+=("$before")
echo "system calls per device (minus an empty tree's), $count PCI functions, $usb_count USB devices"
for layout in spread bound pcie usb; do
    n=$count
    [ $layout != usb ] || n=$usb_count
    tree=$work/$layout
    python3 bench/make_sysfs_tree.py "$tree" "$n" "$layout" "$ids"
    forms=("report:" "-l:-l" "-t:-t" "--json:--json")
    [ $layout != usb ] || forms=("-l:-l" "-t:-t" "--json:--json")
    [ $layout != pcie ] || forms=("report:" "-l:-l" "-lv:-lv" "--json:--json")
    for form in "${forms[@]}"; do
        label=${form%%:*} option=${form#*:}
        line=$(printf '%-7s %-7s' "$layout" "$label")
        for binary in "${binaries[@]}"; do
            base=$(calls "$binary" "$work/empty" $option)
            total=$(calls "$binary" "$tree" $option)
            name=now
            [ "$binary" = "$report" ] || name=before
            line+=$(awk -v t="$total" -v b="$base" -v n="$n" -v name="$name" \
                'BEGIN { printf "  %s %6.2f", name, (t - b) / n }')
        done
        echo "$line"
    done
done
