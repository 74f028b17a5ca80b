#!/usr/bin/env bash
# A manual check of the PCI Express link lines against a real kernel's sysfs:
# boots Debian's kernel under QEMU (q35) with three PCIe root ports, one set
# to 8 GT/s x4 with an e1000e behind it, one left at QEMU's 16 GT/s x32 with
# a virtio network card behind it, and one with a PCI Express switch behind
# it (an x3130 upstream port and one xio3130 downstream port, another
# e1000e behind that), runs halvane-report -lv and lspci -vv there and
# compares, for every function lspci shows a link for, the speed and width
# of halvane-report's "Link:" line with LnkSta and its maximum with LnkCap,
# and its port figures with its parent's LnkCap where the parent is a root
# or downstream port (lspci's own word for the port's type), and none for a
# root or downstream port itself or below an upstream port. Nothing may be
# called narrowed. QEMU's emulated devices stay at x1 2.5 GT/s, so this
# shows agreement, not a narrowed link. Exits 1 on any disagreement. Takes a
# minute or two without KVM.
# usage: scripts/pcie-vm-check.sh [HALVANE_REPORT]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/vm-common.sh
vm_enter_cache "${1:-}"
vm_make_root pcie <<'INIT'
echo "=== ours"; /bin/halvane-report -l -v --bus pci
echo "=== lspci"; /bin/lspci -D -vv
echo "=== end"
poweroff -f
INIT
vm_add_program pcie "$report" halvane-report
vm_add_program pcie "$(command -v lspci)" lspci
vm_boot pcie -nic none \
    -device pcie-root-port,id=rp1,chassis=1,slot=1,x-speed=8,x-width=4 -device e1000e,bus=rp1 \
    -device pcie-root-port,id=rp2,chassis=2,slot=2 -device virtio-net-pci,bus=rp2 \
    -device pcie-root-port,id=rp3,chassis=3,slot=3 -device x3130-upstream,id=up1,bus=rp3 \
    -device xio3130-downstream,id=dn1,bus=up1,chassis=4,slot=1 -device e1000e,bus=dn1
cat output.txt
python3 - output.txt <<'PY'
import re, sys

text = open(sys.argv[1]).read()
if "=== lspci" not in text:
    sys.exit("FAIL: the guest wrote no lspci part (see vm.log)")
ours_part, lspci_part = text.split("=== lspci", 1)

# halvane-report -lv: "0000:00:02.0 PCI bridge [0604]: ..." then tab-indented
# details, among them "Upstream bridge: ADDRESS" and
# "Link: 2.5GT/s x1 (max 2.5GT/s x1, port 8GT/s x4)".
ours, bridges, current = {}, {}, None
for line in ours_part.splitlines():
    m = re.match(r"([0-9a-f]{4,}:[0-9a-f]{2}:[0-9a-f]{2}\.[0-7]) ", line)
    if m:
        current = m.group(1)
        continue
    m = re.match(r"\s+Upstream bridge: (\S+)$", line)
    if m and current:
        bridges[current] = m.group(1)
    m = re.match(r"\s+Link: (\S+) x(\S+) \(max (\S+) x(\S+?)(?:, port (\S+) x(\S+?))?\)", line)
    if m and current:
        ours[current] = m.groups()

# lspci -D -vv: "0000:00:02.0 PCI bridge: ..." then the Express capability's
# port type, LnkCap and LnkSta.
theirs, types, current = {}, {}, None
for line in lspci_part.splitlines():
    m = re.match(r"([0-9a-f]{4,}:[0-9a-f]{2}:[0-9a-f]{2}\.[0-7]) ", line)
    if m:
        current = m.group(1)
        continue
    m = re.search(r"Express \(v\d\) (Root Port|Upstream Port|Downstream Port|Endpoint|Legacy Endpoint)", line)
    if m and current:
        types[current] = m.group(1)
    # QEMU's switch downstream port has "Speed unknown, Width x0", which
    # halvane-report shows as "max ? x?".
    m = re.match(r"\s+LnkCap:\s+Port #\d+, Speed ([\d.]+GT/s|unknown), Width x(\d+)", line)
    if m and current:
        speed, width = m.groups()
        theirs.setdefault(current, {})["cap"] = ("?" if speed == "unknown" else speed, "?" if width == "0" else width)
    m = re.match(r"\s+LnkSta:\s+Speed ([\d.]+GT/s)[^,]*, Width x(\d+)", line)
    if m and current:
        theirs.setdefault(current, {})["sta"] = m.groups()

failures = []
if set(ours) != set(theirs):
    failures.append("functions with a link: halvane-report %s, lspci %s" % (sorted(ours), sorted(theirs)))
compared = ports = 0
figures = lambda pair: "%s x%s" % pair if pair else "none"
for address in sorted(set(ours) & set(theirs)):
    speed, width, max_speed, max_width, port_speed, port_width = ours[address]
    cap, sta = theirs[address].get("cap"), theirs[address].get("sta")
    said = "%s: halvane-report %s x%s (max %s x%s), lspci LnkSta %s, LnkCap %s" % (
        address, speed, width, max_speed, max_width, figures(sta), figures(cap))
    if cap != (max_speed, max_width) or sta != (speed, width):
        failures.append(said)
        continue
    # Judged against its parent only where that parent is a root or
    # downstream port, and never itself such a port.
    bridge = bridges.get(address)
    ports_above = ("Root Port", "Downstream Port")
    judged = bridge in theirs and types.get(bridge) in ports_above and types.get(address) not in ports_above
    if judged:
        said += "; port %s x%s, %s (%s) LnkCap %s" % (port_speed, port_width, bridge, types.get(bridge),
                                                     figures(theirs[bridge].get("cap")))
        # A port whose maxima are not known is left out of the line.
        expected = theirs[bridge].get("cap")
        if (expected if expected != ("?", "?") else (None, None)) != (port_speed, port_width):
            failures.append(said)
            continue
        ports += 1
    elif port_speed or port_width:
        failures.append(said + "; a port %s x%s, where %s (%s) above it (%s) is no port to judge it against" % (
            port_speed, port_width, address, types.get(address), bridge))
        continue
    print("agrees: " + said)
    compared += 1
if "narrowed" in ours_part:
    failures.append("something called narrowed: " + next(l for l in ours_part.splitlines() if "narrowed" in l).strip())
if sorted(t for t in types.values() if t in ("Upstream Port", "Downstream Port")) != ["Downstream Port", "Upstream Port"]:
    failures.append("not one switch (an upstream and a downstream port) as lspci sees it: %s" % sorted(types.values()))
# The port set to 8 GT/s x4 must be there as such, or QEMU ignored the setting.
if ("8GT/s", "4") not in [entry.get("cap") for entry in theirs.values()]:
    failures.append("no function with LnkCap 8GT/s x4: the root port's x-speed and x-width had no effect")
for failure in failures:
    print("DISAGREES: " + failure)
# Three root ports, the switch's two ports and three devices; each device and
# the switch's upstream port with its port.
if failures or compared < 8 or ports < 4:
    sys.exit("FAIL: %d links agree (%d with their port), %d disagree" % (compared, ports, len(failures)))
print("PCI Express links: halvane-report -lv agrees with lspci -vv's LnkSta and LnkCap for %d functions, "
      "%d of them with their port's" % (compared, ports))
PY
