#!/usr/bin/env bash
# Counts the rows of the vendored lists independently of the generator
# (grep over the lines before the first class section) and compares.
set -eu
data=$1; gen=$2; dir=$3
mkdir -p "$dir"
count() {  # file, pattern
    local end
    end=$(grep -n -m1 '^C ' "$1" | cut -d: -f1)
    head -n $((end - 1)) "$1" | grep -c -P "$2"
}
expected="PCI $(count "$data/pci.ids" '^[0-9a-fA-F]{4}  ') vendors, $(count "$data/pci.ids" '^\t[0-9a-fA-F]{4}  ') devices; USB $(count "$data/usb.ids" '^[0-9a-fA-F]{4}  ') vendors, $(count "$data/usb.ids" '^\t[0-9a-fA-F]{4}  ') devices"
got=$("$gen" "$data/pci.ids" "$data/usb.ids" "$dir/tables.cpp")
echo "independent count: $expected"
echo "generator:         $got"
[ "$got" = "ID tables: $expected" ]
