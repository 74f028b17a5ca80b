#!/usr/bin/env bash
# The program built for another architecture (run under its emulator) and
# the one built for this machine say the same about the same made-up tree,
# byte for byte: the report (English and German), the JSON document, the
# listings, CSV and metrics; only the summary lines that describe the
# machine running it (ARCHITECTURE, PROCESSOR) and the metrics' scan time
# may differ. Byte order, type sizes, char signedness and the compiler's
# choices all end up in the fingerprints and names, so this holds them to
# one answer.
# usage: cross_arch_test.sh NATIVE_HALVANE_REPORT OTHER_HALVANE_REPORT
set -uo pipefail
native=$1 other=$2
source "$(dirname "$0")/test_kit.sh" cross-arch
[ -x "$native" ] || fail "no native halvane-report at $native (build the native preset first)"

# PCI: a host bridge, a PCI bridge, a network card with a
# subsystem, a device no list knows. USB: a root hub, a hub, a known device,
# one named only by its own strings (beyond ASCII, with a control character).
device pci/devices/0000:00:00.0 vendor=0x8086 device=0x1237 class=0x060000 revision=0x02
device pci/devices/0000:00:01.0 vendor=0x8086 device=0x7000 class=0x060400 revision=0x00
device pci/devices/0000:01:00.0 vendor=0x10ec device=0x8168 class=0x020000 revision=0x15 \
    subsystem_vendor=0x1043 subsystem_device=0x8677
bind pci/devices/0000:01:00.0 r8169
device pci/devices/0000:00:1f.0 vendor=0xfffe device=0x0001 class=0xff0000 revision=0x01
device usb/devices/usb1 idVendor=1d6b idProduct=0002 bDeviceClass=09 bcdDevice=0605 speed=480
bind usb/devices/usb1 usb
device usb/devices/1-1 idVendor=05e3 idProduct=0610 bDeviceClass=09 bcdDevice=9226 speed=480
device usb/devices/1-1.4 idVendor=046d idProduct=c52b bDeviceClass=00 bcdDevice=1211 speed=12
bind usb/devices/1-1.4 usb
device usb/devices/1-2 idVendor=fff1 idProduct=0c5f bDeviceClass=ff bcdDevice=0100 speed=5000 \
    'manufacturer=Größe Geräte' $'product=Zähler\x1bX'

# Each output of both programs, with the lines that describe the machine
# running it taken out (kept aside to show they were there).
machine_lines='^\[(ARCHITECTURE|PROCESSOR)\] > |"name": "(ARCHITECTURE|PROCESSOR)"|^halvane_scan_timestamp_seconds '
outputs=(
    "report|"
    "report-de|LC_ALL=de_DE.UTF-8"
    "report-crlf|--crlf"
    "json|--json"
    "list|-l"
    "list-verbose|-lv"
    "tree|-t"
    "csv|--csv"
    "metrics|--prometheus"
)
mkdir -p "$dir/native" "$dir/other"
for entry in "${outputs[@]}"; do
    name=${entry%%|*} options=${entry#*|}
    environment=(env LC_ALL=C.UTF-8)
    arguments=()
    case $options in
        LC_ALL=*) environment=(env "$options") ;;
        ?*) read -ra arguments <<<"$options" ;;
    esac
    for which in native other; do
        program=$native
        [ "$which" = other ] && program=$other
        "${environment[@]}" "$program" --sys-root "$root" "${arguments[@]}" >"$dir/$which/$name" 2>"$dir/$which/$name.err" ||
            fail "$which halvane-report ${arguments[*]} ended with status $?: $(cat "$dir/$which/$name.err")"
        grep -aEv "$machine_lines" "$dir/$which/$name" >"$dir/$which/$name.same"
    done
    cmp -s "$dir/native/$name.same" "$dir/other/$name.same" ||
        fail "$name differs: $(diff "$dir/native/$name.same" "$dir/other/$name.same" | head -10)"
    cmp -s "$dir/native/$name.err" "$dir/other/$name.err" || fail "$name: the messages differ"
done
# The outputs hold what they should, so equal is not equal and empty.
grep -q '^Machine fingerprint: 0x[0-9a-f]*' "$dir/native/report" || fail "the report holds no fingerprint"
grep -q 'Größe Geräte' "$dir/native/list-verbose" || fail "the listing lacks the device's own strings"
grep -q '"fingerprints"' "$dir/native/json" || fail "the JSON document holds no fingerprints"
# The other program really ran on the other architecture: its summary says so.
native_arch=$(sed -n 's/^\[ARCHITECTURE\] > //p' "$dir/native/report")
other_arch=$(sed -n 's/^\[ARCHITECTURE\] > //p' "$dir/other/report")
[ -n "$native_arch" ] && [ -n "$other_arch" ] && [ "$native_arch" != "$other_arch" ] ||
    fail "both programs report the architecture '$native_arch' / '$other_arch'"
echo "ok: ${#outputs[@]} outputs byte for byte the same on $native_arch and $other_arch"
