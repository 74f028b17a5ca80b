#!/usr/bin/env bash
# halvane-report --csv read back by Python's csv module and held against the
# JSON document of the same made-up machine: names with commas, quotes and
# characters beyond ASCII (picked from the vendored lists, so the test holds
# after an update), and a USB device the lists do not know whose product
# string is a spreadsheet formula, which must arrive inert, as must its
# driver's module version.
# usage: csv_test.sh HALVANE_REPORT ID_LISTS_DIR
set -uo pipefail
report=$1 lists=$2
source "$(dirname "$0")/test_kit.sh" csv
# Three PCI devices whose vendor or device names need quoting or are not ASCII.
picked=$(/usr/bin/python3 - "$lists/pci.ids" <<'PY'
import sys
vendor = None
want = {'comma': None, 'quote': None, 'utf8': None}
for line in open(sys.argv[1], encoding='utf-8'):
    if line.startswith('C '): break
    if line.startswith('#') or not line.strip() or line.startswith('\t\t'): continue
    if not line.startswith('\t'):
        vendor = line[:4]; name = line[6:].rstrip('\n')
        device = None
    else:
        device = line[1:5]; name = line[7:].rstrip('\n')
    ids = (vendor, device or '0000')
    if ',' in name and not want['comma']: want['comma'] = ids
    if '"' in name and device and not want['quote']: want['quote'] = ids
    if any(ord(c) > 127 for c in name) and not want['utf8']: want['utf8'] = ids
print(' '.join(f"{v}:{d}" for v, d in want.values()))
PY
)
[ "$(wc -w <<<"$picked")" = 3 ] || fail "the lists hold no names with a comma, a quote and beyond ASCII: $picked"
n=0
for ids in $picked; do
    n=$((n + 1))
    device "pci/devices/0000:00:0$n.0" "vendor=0x${ids%:*}" "device=0x${ids#*:}" class=0x020000
done
# A PCI Express function and a USB 3 device at full speed fill the health columns.
device "pci/devices/0000:00:04.0" numa_node=0 vendor=0x8086 device=0x1533 class=0x020000 "current_link_speed=2.5 GT/s PCIe" \
    current_link_width=1 "max_link_speed=5.0 GT/s PCIe" max_link_width=4 \
    "aer_dev_correctable=RxErr 7
TOTAL_ERR_COR 7"
device usb/devices/usb1 idVendor=1d6b idProduct=0002 bDeviceClass=09 speed=480
device usb/devices/1-1 idVendor=fff0 idProduct=0c5f bDeviceClass=00 speed=12 "version= 3.20" \
    'manufacturer=Evil, "Inc."' 'product==HYPERLINK("x")' 'serial=+SUM(A1)'
bind usb/devices/1-1 usb
mkdir -p "$root/module/usbcore"
printf '%s\n' '-1.0 =2' >"$root/module/usbcore/version"
ln -s ../../module/usbcore "$root/drivers/usb/module"

"$report" --csv --sys-root "$root" -o "$dir/devices.csv" || fail "--csv"
"$report" --json --sys-root "$root" -o "$dir/devices.json" || fail "--json"
/usr/bin/python3 - "$dir/devices.csv" "$dir/devices.json" <<'PY' || exit 1
import csv, io, json, sys
table = open(sys.argv[1], 'rb').read()
doc = json.load(open(sys.argv[2], encoding='utf-8'))
problems = []
def check(what, got, want):
    if got != want: problems.append(f"{what}: {got!r} != {want!r}")
check("no byte-order mark on Linux", table[:3] != b'\xef\xbb\xbf', True)
check("CR LF line ends", table.count(b'\n'), table.count(b'\r\n'))
rows = list(csv.reader(io.StringIO(table.decode('utf-8'), newline='')))
header = rows[0]
check("header", header, ["bus", "address", "vendor_id", "device_id", "vendor", "device", "class", "class_name",
                         "subsystem_vendor_id", "subsystem_device_id", "subsystem", "revision", "usb_speed",
                         "driver", "installed", "vendor_name_source", "device_name_source",
                         "link_speed", "link_width", "link_max_speed", "link_max_width", "port_max_speed",
                         "port_max_width", "link_narrowed", "aer_correctable", "aer_nonfatal", "aer_fatal",
                         "usb_version", "below_capability", "port_could_do_better", "problem_code", "numa_node",
                         "serial", "instance_id", "driver_version", "driver_date", "driver_provider"])
def text(value):
    return "" if value is None else ("true" if value is True else "false" if value is False else str(value))
def inert(text, own):
    return "'" + text if own and text[:1] in ('=', '+', '-', '@') else text
want = []
for d in doc["devices"]:
    s = d["subsystem"]
    want.append([d["bus"], d["address"] or "", d["vendorHex"], d["deviceHex"],
                 inert(d["vendorName"] or "", d.get("vendorNameSource") == "device"),
                 inert(d["deviceName"] or "", d.get("deviceNameSource") == "device"),
                 d["class"] or "", d["className"] or "",
                 s["vendorHex"] if s else "", s["deviceHex"] if s else "", s["name"] if s else "",
                 d["revision"] or "", "" if d["speedMbps"] is None else str(d["speedMbps"]), d["driver"] or "",
                 "true" if d["installed"] else "false", d["vendorNameSource"] or "", d["deviceNameSource"] or ""]
                + [text((d["link"] or {}).get(k)) for k in ("speed", "width", "maxSpeed", "maxWidth", "portMaxSpeed",
                                                            "portMaxWidth", "narrowed")]
                + [text((d["aer"] or {}).get(k)) for k in ("correctable", "nonFatal", "fatal")]
                + [text(d["usbVersion"]), text(d["belowCapability"]), text(d["portCouldDoBetter"]),
                   text(d["problemCode"]), text(d["numaNode"]), inert(d["serial"] or "", True)]
                + [inert(d[k] or "", True) for k in ("instanceId", "driverVersion", "driverDate", "driverProvider")])
check("rows", rows[1:], want)
names = [r[4] for r in rows[1:]] + [r[5] for r in rows[1:]]
check("a name with a comma", any(',' in n for n in names), True)
check("a name with a quote", any('"' in n for n in names), True)
check("a name beyond ASCII", any(any(ord(c) > 127 for c in n) for n in names), True)
usb = [r for r in rows[1:] if r[1] == "1-1"]
health = [r[17:31] for r in rows[1:] if r[1] in ("0000:00:04.0", "1-1")]
# Its port is not known (no bridge above it), so its link is not judged;
# Linux knows no problem codes.
check("health columns", health, [["2.5GT/s", "1", "5GT/s", "4", "", "", "", "7", "", "", "", "", "", ""],
                                 [""] * 10 + ["3.20", "true", "", ""]])
check("the formula arrives inert", usb[0][5] if usb else None, "'=HYPERLINK(\"x\")")
check("written as RFC 4180 quotes it", b'"\'=HYPERLINK(""x"")"' in table, True)
check("the serial's formula arrives inert", usb[0][32] if usb else None, "'+SUM(A1)")
check("the driver version's formula arrives inert", usb[0][34] if usb else None, "'-1.0 =2")
for p in problems: print("FAIL", p)
if not problems: print(f"ok   CSV read back: {len(rows) - 1} devices equal the JSON document's")
sys.exit(1 if problems else 0)
PY
