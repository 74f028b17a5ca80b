#!/usr/bin/env bash
# A manual check against a real kernel's USB sysfs (this machine may have
# no USB at all): boots Debian's kernel under QEMU with an xHCI controller, a
# keyboard, a hub with a tablet and a storage stick behind it, runs
# halvane-report -t and lsusb -t there, and compares ports, speeds and
# interface drivers. Takes a few minutes without KVM.
# usage: scripts/usb-vm-check.sh [HALVANE_REPORT]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/vm-common.sh
vm_enter_cache "${1:-}"
vm_make_root root insmod sleep cat <<'INIT'
for m in usb-common usbcore xhci-hcd xhci-pci hid hid-generic usbhid scsi_common scsi_mod usb-storage; do
    insmod /mods/$m.ko
done
sleep 4
echo "=== ours"; /bin/halvane-report -t --bus usb; /bin/halvane-report -l -v --bus usb
echo "=== lsusb"; /bin/lsusb -t
echo "=== end"
poweroff -f
INIT
mkdir -p root/usr/share/misc root/var/lib/usbutils
for module in usb/common/usb-common usb/core/usbcore usb/host/xhci-hcd usb/host/xhci-pci hid/hid hid/hid-generic \
              hid/usbhid/usbhid scsi/scsi_common scsi/scsi_mod usb/storage/usb-storage; do
    cp "$modules/drivers/$module.ko" root/mods/
done
vm_add_program root "$report" halvane-report
vm_add_program root "$(command -v lsusb)" lsusb
cp -L /usr/share/misc/usb.ids root/usr/share/misc/ && cp -L /usr/share/misc/usb.ids root/var/lib/usbutils/
dd if=/dev/zero of=stick.img bs=1M count=8 2>/dev/null
vm_boot root -device qemu-xhci,id=xhci -device usb-kbd,bus=xhci.0,port=1 -device usb-hub,bus=xhci.0,port=2 \
    -device usb-tablet,bus=xhci.0,port=2.1 -drive if=none,id=stick,file=stick.img,format=raw \
    -device usb-storage,drive=stick,bus=xhci.0,port=2.4
cat output.txt
python3 - output.txt <<'PY'
import re, sys
text = open(sys.argv[1]).read()
ours_part, lsusb_part = text.split("=== lsusb")
ours = {}  # path -> (speed, interface drivers)
current = None
for line in ours_part.splitlines():
    m = re.search(r"(Port \d+|Bus \d+): (\S+) .*, ([\d.]+M), driver: (\S+)$", line)
    if m:
        current = m.group(2)
        ours[current] = [m.group(3), []]
        continue
    m = re.search(r"If [\d.]+: .*, driver: (\S+)$", line)
    if m and current:
        ours[current][1].append(m.group(1))
theirs, stack = {}, []
for line in lsusb_part.splitlines():
    m = re.match(r"/:  Bus (\d+)\.Port \d+: Dev \d+, Class=root_hub, Driver=[^,]+, ([\d.]+M)", line)
    if m:
        stack = ["usb%d" % int(m.group(1))]
        theirs[stack[0]] = [m.group(2), []]
        continue
    m = re.match(r"( *)\|__ Port (\d+): Dev \d+, If \d+, Class=[^,]*, Driver=([^,/]*)[^,]*, ([\d.]+M)", line)
    if m:
        depth = (len(m.group(1)) - 4) // 4 + 1
        parent = stack[depth - 1]
        bus = parent[3:] if parent.startswith("usb") else parent.split("-")[0]
        path = "%s-%s" % (bus, m.group(2)) if parent.startswith("usb") else "%s.%s" % (parent, m.group(2))
        stack = stack[:depth] + [path]
        theirs.setdefault(path, [m.group(4), []])[1].append(m.group(3))
for path, (speed, drivers) in theirs.items():
    if path.startswith("usb"):
        continue  # lsusb -t names the host controller's driver for a root hub
    mine = ours.get(path)
    if not mine or mine[0] != speed or sorted(mine[1]) != sorted(drivers):
        sys.exit("MISMATCH at %s: lsusb -t %s %s, halvane-report %s" % (path, speed, drivers, mine))
if set(p for p in theirs if not p.startswith("usb")) != set(p for p in ours if not p.startswith("usb")):
    sys.exit("MISMATCH in devices: lsusb -t %s, halvane-report %s" % (sorted(theirs), sorted(ours)))
print("USB topology, speeds and interface drivers agree with lsusb -t for %d devices" % (len(ours) - 2))
PY
