#!/usr/bin/env bash
# halvane-report against lspci -nn on synthetic sysfs trees of 1, 100, 1,000
# and 10,000 PCI functions, spread over the list's vendors and with every
# device its own vendor, timed side by side with hyperfine. Prints medians of
# wall time, mean CPU (user + system) time and halvane-report's share of
# lspci's. With BEFORE set to another build of halvane-report, its text
# report is timed in the same runs.
#
# usage: [BEFORE=old/halvane-report] bench/lspci_compare.sh [HALVANE_REPORT] [COUNTS...]
set -euo pipefail
cd "$(dirname "$0")/.."
report=${1:-build/native/console/halvane-report}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 100 1000 10000)
before=${BEFORE:-}
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (scripts/setup.sh installs it)"; exit 1; }
command -v lspci >/dev/null || { echo "lspci is not installed (scripts/setup.sh installs pciutils)"; exit 1; }
work=$(mktemp -d /tmp/halvane-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
ids=$PWD/data/pci.ids

echo "wall: median; cpu: mean user+system; ratio: wall/cpu of halvane-report over lspci -nn"
for layout in spread own-vendor; do
    for count in "${counts[@]}"; do
        tree=$work/$layout-$count
        python3 bench/make_sysfs_tree.py "$tree" "$count" "$layout" "$ids"
        lspci=(lspci -nn -A linux-sysfs -O "sysfs.path=$tree/bus/pci" -i "$ids")
        # Both tools see every device.
        [ "$("${lspci[@]}" | wc -l)" -eq "$count" ]
        [ "$("$report" -l --sys-root "$tree" | wc -l)" -eq "$count" ]
        names=("lspci -nn")
        commands=("${lspci[*]}")
        if [ -n "$before" ]; then
            names+=("before: report"); commands+=("$before --sys-root $tree")
        fi
        names+=("report" "-l")
        commands+=("$report --sys-root $tree" "$report -l --sys-root $tree")
        hyperfine -N --warmup 3 --min-runs 15 --export-json "$work/r.json" "${commands[@]}" >/dev/null 2>&1
        python3 - "$work/r.json" "$layout" "$count" "${names[@]}" <<'PY'
import json, statistics, sys
runs = json.load(open(sys.argv[1]))["results"]
layout, count, names = sys.argv[2], sys.argv[3], sys.argv[4:]
wall = [statistics.median(r["times"]) * 1000 for r in runs]
cpu = [(r["user"] + r["system"]) * 1000 for r in runs]
for i, name in enumerate(names):
    ratio = "" if i == 0 else "  ratio %.2f/%.2f" % (wall[i] / wall[0], cpu[i] / cpu[0])
    print("%-10s %6s  %-15s wall %9.2f ms  cpu %8.2f ms%s" % (layout, count, name, wall[i], cpu[i], ratio))
PY
    done
done
