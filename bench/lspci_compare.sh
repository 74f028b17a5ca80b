#!/usr/bin/env bash
# halvane-report against lspci -nn, timed side by side with hyperfine, on
# synthetic sysfs trees (bench/make_sysfs_tree.py) of 1 to 100,000 PCI
# functions in three distributions (spread over the list's vendors, every
# device its own vendor, spread and bound to drivers) and on this machine's
# /sys. Each output is timed: the report, -l and --json. Prints per case the
# median wall time, the mean CPU (user + system) time and halvane-report's
# share of lspci's (wall/cpu). With BEFORE set to another build of
# halvane-report, the same outputs of it are timed in the same runs.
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
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (scripts/setup.sh installs it)"; exit 1; }
command -v lspci >/dev/null || { echo "lspci is not installed (scripts/setup.sh installs pciutils)"; exit 1; }
base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work=$(mktemp -d "$base/halvane-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
ids=$PWD/data/pci.ids

# time_case LABEL COUNT ROOT: lspci -nn and each output of halvane-report.
time_case() {
    local label=$1 count=$2 root=$3
    local lspci=(lspci -nn -A linux-sysfs -O "sysfs.path=$root/bus/pci" -i "$ids")
    # Both tools see every device.
    [ "$("${lspci[@]}" | wc -l)" -eq "$count" ] || { echo "$label: lspci does not list $count devices"; exit 1; }
    [ "$("$report" -l --bus pci --sys-root "$root" | wc -l)" -eq "$count" ] ||
        { echo "$label: halvane-report does not list $count devices"; exit 1; }
    local names=("lspci -nn") commands=("${lspci[*]}") form option
    for form in report -l --json; do
        option=$form
        [ "$form" != report ] || option=
        if [ -n "$before" ]; then
            names+=("before $form"); commands+=("$before $option --sys-root $root")
        fi
        names+=("$form"); commands+=("$report $option --sys-root $root")
    done
    hyperfine -N --warmup 3 --min-runs "$runs" --export-json "$work/r.json" "${commands[@]}" >/dev/null 2>&1
    python3 - "$work/r.json" "$label" "$count" "${names[@]}" <<'PY'
import json, statistics, sys
runs = json.load(open(sys.argv[1]))["results"]
label, count, names = sys.argv[2], sys.argv[3], sys.argv[4:]
wall = [statistics.median(r["times"]) * 1000 for r in runs]
cpu = [(r["user"] + r["system"]) * 1000 for r in runs]
for i, name in enumerate(names):
    ratio = "" if i == 0 else "  ratio %.2f/%.2f" % (wall[i] / wall[0], cpu[i] / cpu[0])
    print("%-10s %6s  %-15s wall %9.2f ms  cpu %8.2f ms%s" % (label, count, name, wall[i], cpu[i], ratio))
PY
}

echo "wall: median; cpu: mean user+system; ratio: wall/cpu of halvane-report over lspci -nn; load $(cut -d' ' -f1-3 /proc/loadavg)"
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
