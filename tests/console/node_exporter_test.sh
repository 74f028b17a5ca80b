#!/usr/bin/env bash
# halvane-report --prometheus for real: promtool accepts the file, and
# Debian's node_exporter, started here on 127.0.0.1 with its textfile
# collector on the folder the file was written to, serves the series.
# usage: node_exporter_test.sh HALVANE_REPORT ID_LISTS_DIR
set -uo pipefail
report=$1 lists=$2
here=$(cd "$(dirname "$0")" && pwd)
for tool in prometheus-node-exporter promtool curl; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
done
source "$here/test_kit.sh" textfile
# A made-up machine: a SATA controller, a device whose driver's name needs
# escaping (its backslash is doubled in the label's value, as the value's own
# escapes, \xNN for a byte that is no UTF-8, must not be taken for text),
# a USB receiver. The SATA controller's driver is a module stating its
# version (a label of the device's info), the USB one states none.
device pci/devices/0000:00:1f.2 vendor=0x8086 device=0x2922 class=0x010601
bind pci/devices/0000:00:1f.2 ahci
mkdir -p "$root/module/ahci"
echo 3.0 >"$root/module/ahci/version"
ln -s ../../module/ahci "$root/drivers/ahci/module"
device pci/devices/0000:00:03.0 vendor=0x1af4 device=0x1041 class=0x020000
bind pci/devices/0000:00:03.0 'odd"dri\ver'
device usb/devices/1-1 idVendor=046d idProduct=c52b bDeviceClass=00
device usb/devices/1-1:1.0 bInterfaceClass=03
bind usb/devices/1-1 usb

"$report" --prometheus --sys-root "$root" -o "$dir/halvane.prom" || fail "halvane-report --prometheus"
promtool check metrics <"$dir/halvane.prom" || fail "promtool check metrics refused the file"

serve_textfile "$dir" "$dir/exporter.log"

check() {  # an extended regular expression one line of /metrics must match
    grep -Eq "$1" <<<"$metrics" || { echo "$metrics" | grep -E 'halvane|textfile'; fail "no line matches $1"; }
}
listed() {  # a name the ID lists hold now ({pci:8086:2922}), as a regular expression
    "$here/../common/id_lists.sh" "$lists" <<<"$1" | sed 's/[][\\.*^$(){}|+?]/\\&/g'
}
check '^node_textfile_scrape_error 0$'
check '^halvane_device_info\{address="0000:00:03\.0",.*driver="odd\\"dri\\\\\\\\ver",.*\} 1$'
check '^halvane_device_info\{address="0000:00:1f\.2",bus="pci",class="0106",device="'"$(listed '{pci:8086:2922}')"'",device_id="2922",driver="ahci",driver_date="",driver_provider="",driver_version="3\.0",vendor="'"$(listed '{pci:8086}')"'",vendor_id="8086"\} 1$'
check '^halvane_device_info\{address="1-1",bus="usb",class="03",device="'"$(listed '{usb:046d:c52b}')"'",device_id="c52b",driver="usb",driver_date="",driver_provider="",driver_version="",vendor="'"$(listed '{usb:046d}')"'",vendor_id="046d"\} 1$'
check '^halvane_devices\{bus="pci",class="0106",class_name="SATA controller"\} 1$'
check '^halvane_devices\{bus="usb",class="03",class_name="Human Interface Device"\} 1$'
# Served as floating point; the same number as in the file.
written=$(awk '/^halvane_fingerprint\{kind="machine"\}/ {print $2}' "$dir/halvane.prom")
served=$(awk '/^halvane_fingerprint\{kind="machine"\}/ {print $2}' <<<"$metrics")
awk -v a="$written" -v b="$served" 'BEGIN { exit !(a != "" && a + 0 == b + 0) }' ||
    fail "machine fingerprint $written in the file, $served served"
check '^# TYPE halvane_device_info gauge$'
echo "node_exporter served $(grep -c '^halvane_' <<<"$metrics") halvane series; promtool accepted the file"
