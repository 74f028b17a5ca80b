#!/usr/bin/env bash
# halvane-report against lspci -nn, timed side by side with hyperfine, on
# synthetic sysfs trees (bench/make_sysfs_tree.py) of 1 to 100,000 PCI
# functions in three distributions (spread over the list's vendors, every
# device its own vendor, spread and bound to drivers) and on this machine's
# /sys. Each output is timed: the report, -l and --json, in rounds that run
# every command once (bench/paired_runs.py), so a burst of load from
# elsewhere falls on one round rather than on one command. Prints per case
# the median wall and CPU (user + system) times and the median over rounds
# of halvane-report's share of lspci's in the same round (wall/cpu). With
# BEFORE set to another build of halvane-report, the same outputs of it are
# timed in the same rounds. In the pcie layout (root ports, link and AER
# files) the yardstick is lspci -nn -vv, which shows the links as -lv and
# --json do, and -lv is timed too.
#
# usage: [BEFORE=old/halvane-report] [LAYOUTS="spread own-vendor bound"] [RUNS=15]
#        bench/lspci_compare.sh [HALVANE_REPORT] [COUNTS...]
# The trees lie in /dev/shm where it exists (100,000 functions: about 1.1
# million small files, 4.5 GB of tmpfs while that count runs).
set -euo pipefail
cd "$(dirname "$0")/.."
report=$(realpath "${1:-build/native/console/halvane-report}")
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 100 1000 10000 100000)
before=${BEFORE:-}
read -r -a layouts <<<"${LAYOUTS:-spread own-vendor bound}"
runs=${RUNS:-15}
command -v lspci >/dev/null || { echo "lspci is not installed (scripts/setup.sh installs pciutils)"; exit 1; }
base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work=$(mktemp -d "$base/halvane-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
ids=$PWD/data/pci.ids

# time_case LABEL COUNT ROOT: lspci -nn (-vv for pcie) and each output of
# halvane-report.
time_case() {
    local label=$1 count=$2 root=$3
    local lspci=(lspci -nn -A linux-sysfs -O "sysfs.path=$root/bus/pci" -i "$ids")
    # Both tools see every device.
    [ "$("${lspci[@]}" | wc -l)" -eq "$count" ] || { echo "$label: lspci does not list $count devices"; exit 1; }
    [ "$("$report" -l --bus pci --sys-root "$root" | wc -l)" -eq "$count" ] ||
        { echo "$label: halvane-report does not list $count devices"; exit 1; }
    local name="lspci -nn" forms=(report -l --json) form option
    if [ "$label" = pcie ]; then
        lspci+=(-vv) name="lspci -vv" forms=(report -l -lv --json)
    fi
    local names=("$name") commands=("${lspci[*]}")
    for form in "${forms[@]}"; do
        option=$form
        [ "$form" != report ] || option=
        if [ -n "$before" ]; then
            names+=("before $form"); commands+=("$before $option --sys-root $root")
        fi
        names+=("$form"); commands+=("$report $option --sys-root $root")
    done
    python3 bench/paired_runs.py "$runs" "$label" "$count" "${names[@]}" -- "${commands[@]}"
}

echo "wall, cpu (user+system): medians of $runs rounds; ratio: median over rounds of halvane-report/lspci -nn (-vv in pcie), wall/cpu; load $(cut -d' ' -f1-3 /proc/loadavg)"
for layout in "${layouts[@]}"; do
    for count in "${counts[@]}"; do
        tree=$work/$layout-$count
        python3 bench/make_sysfs_tree.py "$tree" "$count" "$layout" "$ids"
        time_case "$layout" "$count" "$tree"
        rm -rf "$tree"
    done
done
if [ -d /sys/bus/pci/devices ]; then
    time_case /sys "$(ls /sys/bus/pci/devices | wc -l)" /sys
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
