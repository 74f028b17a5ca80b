#!/usr/bin/env bash
# Replaces the vendored ID lists with newer ones and rebuilds the native
# edition: by default the lists of Debian's pci.ids and usb.ids packages
# (upgrade them first: apt-get install --only-upgrade pci.ids usb.ids).
# usage: scripts/refresh-ids.sh [PCI_IDS USB_IDS]
set -euo pipefail
cd "$(dirname "$0")/.."
pci=${1:-/usr/share/misc/pci.ids}
usb=${2:-/usr/share/misc/usb.ids}
version() { grep -m1 -E '^#[[:space:]]*Version:' "$1" | sed -E 's/^#[[:space:]]*Version:[[:space:]]*//' || echo unknown; }
for pair in "$pci:data/pci.ids" "$usb:data/usb.ids"; do
    from=${pair%%:*} to=${pair#*:}
    [ -f "$from" ] || { echo "refresh-ids: $from: no such file" >&2; exit 1; }
    echo "$to: $(version "$to") -> $(version "$from")"
    # Replaced in one step; a list the generator refuses fails the build below.
    cp "$from" "$to.new" && mv "$to.new" "$to"
done
bash scripts/build.sh native >/dev/null
build/native/console/halvane-report --version
