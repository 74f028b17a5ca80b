#!/usr/bin/env bash
# Counts the rows of the vendored lists independently of the generator
# (grep over the lines before the first class section) and compares; then
# compares every row, identifiers and name bytes, with the generated tables.
set -eu
data=$1; gen=$2; dir=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir"
vendor_list() {  # file: the lines before the first class section
    local end
    end=$(grep -n -m1 '^C ' "$1" | cut -d: -f1)
    head -n $((end - 1)) "$1"
}
count() {  # file, pattern
    vendor_list "$1" | grep -c -P "$2"
}
expected="PCI $(count "$data/pci.ids" '^[0-9a-fA-F]{4}  ') vendors, $(count "$data/pci.ids" '^\t[0-9a-fA-F]{4}  ') devices; USB $(count "$data/usb.ids" '^[0-9a-fA-F]{4}  ') vendors, $(count "$data/usb.ids" '^\t[0-9a-fA-F]{4}  ') devices"
got=$("$gen" "$data/pci.ids" "$data/usb.ids" "$dir/tables.cpp")
echo "independent count: $expected"
echo "generator:         $got"
[ "$got" = "ID tables: $expected" ]

# Every row as the list holds it, in the dump's form: TABLE VENDOR [DEVICE] NAME.
rows() {  # file, table prefix
    vendor_list "$1" | LC_ALL=C awk -v p="$2" '
        /^[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]  / { v = toupper(substr($0, 1, 4)); print p "VendorTable " v " " substr($0, 7) }
        /^\t[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]  / { print p "DeviceTable " v " " toupper(substr($0, 2, 4)) " " substr($0, 8) }'
}
{ rows "$data/pci.ids" Pci; rows "$data/usb.ids" Usb; } | LC_ALL=C sort >"$dir/list-rows"
python3 "$here/dump_tables.py" "$dir/tables.cpp" | LC_ALL=C sort >"$dir/table-rows"
cmp "$dir/list-rows" "$dir/table-rows" || { echo "rows: the tables and the lists differ"; exit 1; }
echo "rows: all $(wc -l <"$dir/table-rows") agree, names byte for byte"

# Each list's version and date, as its header says, beside the tables.
for field in PciIdsVersion:pci:version PciIdsDate:pci:date UsbIdsVersion:usb:version UsbIdsDate:usb:date; do
    value=$(echo "{${field#*:}}" | bash "$here/../common/id_lists.sh" "$data")
    want="extern const char ${field%%:*}[] = \"$value\";"
    grep -qxF "$want" "$dir/tables.cpp" || { echo "lacks: $want"; exit 1; }
done
echo "list versions and dates: as the headers give them"
