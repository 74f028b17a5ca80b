#!/usr/bin/env bash
# Runs each fuzz target for a few seconds from its starting corpus; any crash,
# leak or sanitizer report fails the run.
set -euo pipefail
build=$1; seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in record_device_fuzz diff_fuzz uevent_fuzz; do
    mkdir -p "$work/$target"
    cp "$here/corpus/$target"/* "$work/$target"/ 2>/dev/null || true
    echo "fuzz: $target for ${seconds}s"
    "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$work/" "$work/$target" 2>"$work/$target.log" || {
        tail -n 40 "$work/$target.log"; exit 1; }
    grep -E '^stat::number_of_executed_units|^Done' "$work/$target.log" || true
done
