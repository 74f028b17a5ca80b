#!/usr/bin/env bash
# What reading health costs, counted with strace on a made-up tree as the
# kernel lays it out (bench/make_sysfs_tree.py pcie: root ports with seven
# functions each, half of them with AER files) plus a conventional function:
# - the report, -l and -t make exactly as many system calls as on the same
#   tree without any link or AER file, and open none of them, nor a NUMA
#   node or a USB serial number file, nor look for a driver's module or
#   follow a device's link into the device tree;
# - -lv, --json and --csv open per function at most the four link files and
#   the three AER files, each once, a bridge's link files once whatever its
#   children, no AER file where the first one is absent (nor on the
#   conventional function) and nothing but max_link_speed on the
#   conventional function; and the USB device's serial file once;
# - -lv, --json and --csv read a driver's module version once, however many
#   devices the driver has (the root ports' pcieport, here a module).
# usage: read_costs_test.sh HALVANE_REPORT SOURCE_DIR
# HALVANE_TEST_EMULATED=1: the program runs under an emulator (see above).
set -uo pipefail
report=$1 source=$2
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 77; }
source "$(dirname "$0")/test_kit.sh" costs
python3 "$source/bench/make_sysfs_tree.py" "$root" 16 pcie "$source/data/pci.ids" || fail "tree"
device pci/devices/0000:f0:00.0 vendor=0x8086 device=0x7113 class=0x068000 revision=0x02
device usb/devices/1-1 idVendor=046d idProduct=c52b bDeviceClass=00 speed=12 serial=A1B2C3D4
mkdir -p "$root/module/pcie_stub"
echo 2.0.1 >"$root/module/pcie_stub/version"
ln -s ../../../../module/pcie_stub "$root/bus/pci/drivers/pcieport/module"
strace -f -o /dev/null true 2>/dev/null || { echo "SKIP: strace cannot trace here"; exit 77; }
bare=$dir/bare
cp -a "$root" "$bare"
find "$bare" \( -name '*_link_*' -o -name 'aer_dev_*' \) -delete

# trace FILE TREE OPTION...: every system call of halvane-report on TREE.
trace() {
    local file=$1 tree=$2
    shift 2
    strace -f -y -qq -o "$file" "$report" "$@" --sys-root "$tree" >/dev/null 2>"$file.err" ||
        fail "$* failed: $(cat "$file.err")"
}

for form in report -l -t; do
    option=$form
    [ "$form" != report ] || option=
    trace "$dir/with" "$root" $option
    trace "$dir/without" "$bare" $option
    with=$(wc -l <"$dir/with") without=$(wc -l <"$dir/without")
    # Under an emulator strace counts the emulator's own calls too, which
    # vary from run to run; the files the program opens are still its own.
    [ "$with" = "$without" ] || [ "${HALVANE_TEST_EMULATED:-}" = 1 ] ||
        fail "$form: $with system calls with the link and AER files, $without without them"
    ! grep -E '_link_(speed|width)|aer_dev_|numa_node|"serial"' "$dir/with" >/dev/null ||
        fail "$form opens a health, NUMA or serial file: $(grep -m1 -E '_link_|aer_dev_|numa_node|"serial"' "$dir/with")"
    ! grep -E 'module|^[0-9]+ +readlink\(".*/bus/pci/devices/' "$dir/with" >/dev/null ||
        fail "$form reads a module or a device path: $(grep -m1 -E 'module|readlink\(".*/bus/pci/devices/' "$dir/with")"
done
if [ "${HALVANE_TEST_EMULATED:-}" = 1 ]; then
    echo "report, -l, -t: no health, NUMA or serial file opened (the counts of system calls are not compared under the emulator)"
else
    echo "report, -l, -t: no health, NUMA or serial file opened, as many system calls as without them ($with for -t)"
fi

for form in -lv --json --csv; do
    trace "$dir/trace" "$root" $form
    /usr/bin/python3 - "$dir/trace" "$form" <<'PY' || fail "$form: health files read wrongly (above)"
import collections, re, sys
trace, form = sys.argv[1], sys.argv[2]
address = r"[0-9a-f]{4}:[0-9a-f]{2}:[0-9a-f]{2}\.[0-7]"
opens = collections.Counter()  # (function, file) -> opens
serials = versions = 0
for line in open(trace):
    versions += bool(re.search(r'openat\(\d+<[^>]*/module/pcie_stub>, "version"', line))
    m = re.search(r'openat\((?:AT_FDCWD|\d+<([^>]*)>), "([^"]*)"', line)
    if not m:
        continue
    path = (m.group(1) or "") + "/" + m.group(2)
    name = path.rsplit("/", 1)[1]
    serials += name == "serial"
    owner = re.findall(address, path)
    if owner and (re.search(r"_link_(speed|width)$", name) or name.startswith("aer_dev_")):
        opens[owner[-1], name] += 1
link = ["max_link_speed", "current_link_speed", "max_link_width", "current_link_width"]
aer = ["aer_dev_correctable", "aer_dev_nonfatal", "aer_dev_fatal"]
ports = ["0000:00:00.0", "0000:00:00.1"]
functions = ["0000:%02x:00.%d" % (bus, f) for bus in (1, 2) for f in range(7)]
expected = {}
for function in ports + functions:
    with_aer = function in ports or int(function[-1]) % 2 == 0
    for name in link:
        expected[function, name] = 1
    expected[function, aer[0]] = 1
    for name in aer[1:]:
        expected[function, name] = 1 if with_aer else 0
expected["0000:f0:00.0", "max_link_speed"] = 1
wrong = [(key, opens[key], count) for key, count in expected.items() if opens[key] != count]
wrong += [(key, count, 0) for key, count in opens.items() if key not in expected]
for (function, name), got, want in sorted(wrong):
    print("%s: %s of %s opened %d times, not %d" % (form, name, function, got, want))
if serials != 1:
    print("%s: the USB serial file opened %d times, not once" % (form, serials))
if versions != 1:
    print("%s: the pcieport module's version opened %d times, not once" % (form, versions))
sys.exit(1 if wrong or serials != 1 or versions != 1 else 0)
PY
done
echo "-lv, --json, --csv: each link file once, AER files only where the first is there, bridges read once, a module's version once"
