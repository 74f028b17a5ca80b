#!/usr/bin/env bash
# Makes the README's pictures of the HTML report: a made-up notebook's page
# (halvane-report --html on a sysfs tree) in chromium, light and dark, and
# its first printed page (pdftoppm). Needs the native build, chromium and
# node (scripts/setup.sh); axe-core is fetched as the browser tests fetch it.
# usage: bash scripts/html-pictures.sh [BUILD_DIR]   (default build/native)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/native}
source "$top/tests/console/test_kit.sh" html-pictures
source "$top/tests/browser/browser_kit.sh"
browser_setup "$build/browser-cache"

driver() { mkdir -p "$root/drivers/$2"; ln -s "$root/drivers/$2" "$root/devices/$1/driver"; }
# health PATH SPEED MAX_SPEED WIDTH MAX_WIDTH CORRECTABLE: link and AER files
health() {
    local f=$root/devices/$1
    echo "$2 GT/s PCIe" >"$f/current_link_speed"; echo "$3 GT/s PCIe" >"$f/max_link_speed"
    echo "$4" >"$f/current_link_width"; echo "$5" >"$f/max_link_width"
    printf 'TOTAL_ERR_COR %s\n' "$6" >"$f/aer_dev_correctable"
    printf 'TOTAL_ERR_NONFATAL 0\n' >"$f/aer_dev_nonfatal"; printf 'TOTAL_ERR_FATAL 0\n' >"$f/aer_dev_fatal"
}
p=pci0000:00
pci_at $p/0000:00:00.0 vendor=0x8086 device=0x9a14 class=0x060000 revision=0x01
pci_at $p/0000:00:02.0 vendor=0x8086 device=0x9a49 class=0x030000 revision=0x01 subsystem_vendor=0x17aa subsystem_device=0x22d8
driver $p/0000:00:02.0 i915
pci_at $p/0000:00:14.0 vendor=0x8086 device=0xa0ed class=0x0c0330 revision=0x20
driver $p/0000:00:14.0 xhci_hcd
pci_at $p/0000:00:1f.3 vendor=0x8086 device=0xa0c8 class=0x040300 revision=0x20
driver $p/0000:00:1f.3 snd_hda_intel
pci_at $p/0000:00:1c.0 vendor=0x8086 device=0xa0bc class=0x060400 revision=0x20
health $p/0000:00:1c.0 16.0 16.0 16 16 0
driver $p/0000:00:1c.0 pcieport
pci_at $p/0000:00:1c.0/0000:01:00.0 vendor=0x10de device=0x1f95 class=0x030200 revision=0xa1
health $p/0000:00:1c.0/0000:01:00.0 8.0 16.0 4 16 3
driver $p/0000:00:1c.0/0000:01:00.0 nvidia
pci_at $p/0000:00:06.0 vendor=0x8086 device=0x9a09 class=0x060400 revision=0x01
health $p/0000:00:06.0 16.0 16.0 4 4 0
driver $p/0000:00:06.0 pcieport
pci_at $p/0000:00:06.0/0000:02:00.0 vendor=0x144d device=0xa808 class=0x010802
health $p/0000:00:06.0/0000:02:00.0 8.0 8.0 4 4 0
driver $p/0000:00:06.0/0000:02:00.0 nvme
pci_at $p/0000:00:14.3 vendor=0x8086 device=0xa0f0 class=0x028000 revision=0x20
driver $p/0000:00:14.3 iwlwifi
pci_at $p/0000:00:1f.4 vendor=0x8086 device=0xa0a3 class=0x0c0500 revision=0x20
device usb/devices/usb1 idVendor=1d6b idProduct=0002 bDeviceClass=09 bcdDevice=0601 speed=480 version=" 2.00"
bind usb/devices/usb1 usb
device usb/devices/usb2 idVendor=1d6b idProduct=0003 bDeviceClass=09 bcdDevice=0601 speed=10000 version=" 3.10"
bind usb/devices/usb2 usb
device usb/devices/1-3 idVendor=046d idProduct=c52b bDeviceClass=00 bcdDevice=1211 speed=12 version=" 2.00"
bind usb/devices/1-3 usb
device usb/devices/1-4 idVendor=0781 idProduct=5581 bDeviceClass=00 bcdDevice=0100 speed=480 version=" 3.20" \
    manufacturer=SanDisk "product=Ultra"
bind usb/devices/1-4 usb
device usb/devices/2-1 idVendor=0bda idProduct=8153 bDeviceClass=00 bcdDevice=3100 speed=5000 version=" 3.20"
bind usb/devices/2-1 usb

HOSTNAME=notebook "$build/console/halvane-report" --html --sys-root "$root" -o "$dir/page.html"
cat >"$dir/plan.json" <<JSON
{"chromium": "$chromium", "profile": "$dir/profile", "axe": "$axe",
 "pages": [{"name": "README page", "file": "$dir/page.html", "pdf": "$dir/page.pdf",
   "light": "$top/docs/html-report.png", "dark": "$top/docs/html-report-dark.png",
   "shotHeight": 1500, "collapseForPicture": "document.getElementById('collapse').click(); document.querySelectorAll('details.bus, details.vendor').forEach(d => d.open = true); [...document.querySelectorAll('details[id]')].find(d => d.textContent.includes('0000:01:00.0')).open = true; scrollTo(0, 0)"}]}
JSON
check_pages "$dir/plan.json"
pdftoppm -png -r 75 -f 1 -l 1 -singlefile "$dir/page.pdf" "$top/docs/html-report-printed"
echo "docs/html-report.png, docs/html-report-dark.png, docs/html-report-printed.png"
