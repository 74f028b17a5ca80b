#!/usr/bin/env bash
# Takes newer PCI and USB ID lists into data/:
#
#   bash scripts/update-ids.sh [PCI_IDS USB_IDS]
#
# Without arguments it takes Debian's lists, /usr/share/misc/pci.ids and
# /usr/share/misc/usb.ids (packages pci.ids and usb.ids; `apt-get update &&
# apt-get install pci.ids usb.ids` brings the newest Debian has), and their
# notices from /usr/share/doc/*/copyright. Both lists go through the ID-table
# generator first: one it refuses leaves data/ as it was. Prints each list's
# header version and the vendor and device counts before and after.
# The next build compiles the new tables in.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data=${HALVANE_DATA_DIR:-$root/data}   # tests point these two elsewhere
gen=${HALVANE_IDTABLES_GEN:-}

if [ $# -eq 0 ]; then
    pci=/usr/share/misc/pci.ids usb=/usr/share/misc/usb.ids debian=yes
elif [ $# -eq 2 ]; then
    pci=$1 usb=$2 debian=no
else
    echo "usage: bash scripts/update-ids.sh [PCI_IDS USB_IDS]" >&2
    exit 2
fi
for list in "$pci" "$usb"; do
    if [ ! -f "$list" ]; then
        echo "update-ids: $list is not a file" >&2
        [ "$debian" = no ] || echo "update-ids: install Debian's lists first: apt-get install pci.ids usb.ids" >&2
        exit 1
    fi
done

if [ -z "$gen" ]; then
    echo "== building the ID-table generator (native preset)"
    (cd "$root" && cmake --preset native >/dev/null && cmake --build --preset native --target idtables_gen >/dev/null)
    gen=$root/build/native/tools/idtables_gen
fi

work=$(mktemp -d)
trap 'rm -rf "$work" "$data"/.*.new' EXIT

header() {  # list: its "# Version:" and "# Date:" lines, or "no version header"
    local version date
    version=$(sed -n 's/^#[[:space:]]*Version:[[:space:]]*//p' "$1" | head -1)
    date=$(sed -n 's/^#[[:space:]]*Date:[[:space:]]*//p' "$1" | head -1)
    echo "version ${version:-(none)}, date ${date:-(none)}"
}

# The generator's own checks; on success it prints the four table counts.
if ! before=$("$gen" "$data/pci.ids" "$data/usb.ids" "$work/before.cpp"); then
    before="(the lists in $data are refused by the generator)"
fi
if ! after=$("$gen" "$pci" "$usb" "$work/after.cpp" 2>"$work/refusal"); then
    echo "update-ids: the generator refuses the new lists; data/ is unchanged:" >&2
    cat "$work/refusal" >&2
    exit 1
fi

echo "PCI list before: $(header "$data/pci.ids")"
echo "PCI list after:  $(header "$pci")"
echo "USB list before: $(header "$data/usb.ids")"
echo "USB list after:  $(header "$usb")"
echo "before: $before"
echo "after:  $after"

# Each file is replaced whole, never left half-copied.
take() {  # source, name in data/
    if cmp -s "$1" "$data/$2"; then
        echo "data/$2: unchanged"
    else
        cp -L "$1" "$data/.$2.new"
        chmod 644 "$data/.$2.new"
        mv -f "$data/.$2.new" "$data/$2"
        echo "data/$2: replaced"
    fi
}
take "$pci" pci.ids
take "$usb" usb.ids
if [ "$debian" = yes ]; then
    for list in pci usb; do
        [ ! -f "/usr/share/doc/$list.ids/copyright" ] || take "/usr/share/doc/$list.ids/copyright" "$list.ids.copyright"
    done
fi
echo "Rebuild to compile the new tables in (bash scripts/build.sh, or any preset's build)."
