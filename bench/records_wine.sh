#!/usr/bin/env bash
# The Windows reader of device records under Wine at 3,000 devices: a
# fixture made here (2,000 PCI functions, 20 of them USB controllers, every
# property the reader asks for; 1,000 USB nodes: 20 root hubs, 780 devices,
# 100 composite devices with two interface nodes each), served by the
# device-service stand-in to tests/win's device_records.exe. Prints the
# median and 10th/90th percentiles of the listing's own time (the program's
# performance counter around ListDeviceRecords) with every field and with
# none, and the service calls per record by function, from the stand-in's
# call log.
# usage: bench/records_wine.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/windows-x64}" && pwd)
rounds=${2:-21}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
windows_path() { echo "Z:$1" | tr / '\\'; }
mkdir -p "$work/app"
cp "$build/tests/win/device_records.exe" "$build/tests/e2e/tools/setupapi.dll" "$work/app/"
prefix=$build/wineprefix
[ -f "$prefix/system.reg" ] || "$here/cmake/wine-run.sh" "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1

python3 - "$work/records.devices" <<'PY'
import sys
T = '\t'
lines = ['[PCI]']
for i in range(2000):
    bus, dev = 1 + i // 32, i % 32
    usb = i < 20
    ids = [f'PCI\\VEN_8086&DEV_{0x1000 + i:04X}&SUBSYS_{i:04X}8086&REV_{i % 256:02X}',
           f'PCI\\VEN_8086&DEV_{0x1000 + i:04X}&CC_{"0C0330" if usb else "020000"}']
    inst = f'{ids[0]}\\4&{i:08X}&0&00E0'
    props = {'DEVPKEY_Device_InstanceId': inst, 'DEVPKEY_Device_Parent': 'ACPI\\PNP0A08\\0', 'SPDRP_SERVICE': 'svc',
             'SPDRP_BUSNUMBER': bus, 'SPDRP_ADDRESS': dev << 16, 'DEVPKEY_Device_LocationInfo': f'PCI bus {bus}, device {dev}, function 0',
             'DEVPKEY_Device_Numa_Node': 0, 'DEVPKEY_Device_DriverVersion': '1.2.3.4', 'DEVPKEY_Device_DriverDate': '2023-04-27',
             'DEVPKEY_Device_DriverProvider': 'Vendor', 'DEVPKEY_Device_ProblemCode': 0,
             'DEVPKEY_PciDevice_CurrentLinkSpeed': 3, 'DEVPKEY_PciDevice_CurrentLinkWidth': 4,
             'DEVPKEY_PciDevice_MaxLinkSpeed': 3, 'DEVPKEY_PciDevice_MaxLinkWidth': 4}
    if usb:
        props['DEVPKEY_Device_LocationPaths'] = f'PCIROOT(0)#PCI({dev:02X}00)#PCI(0000)|ACPI(_SB_)#ACPI(PCI0)'
    lines.append(T.join(['0'] + ids + [f'{k}={v}' for k, v in props.items()]))
lines.append('[USB]')
def usbdev(ids, **props):
    lines.append(T.join(['0'] + ids + [f'{k}={v}' for k, v in props.items()]))
n = 0
for c in range(20):
    ctl = f'PCIROOT(0)#PCI({c:02X}00)#PCI(0000)'
    hub = f'USB\\ROOT_HUB30\\4&{c:08X}&0&0'
    usbdev([f'USB\\ROOT_HUB30&VID8086&PID{0x1000 + c:04X}&REV0001'], DEVPKEY_Device_InstanceId=hub,
           DEVPKEY_Device_Parent=f'PCI\\VEN_8086&DEV_{0x1000 + c:04X}', SPDRP_SERVICE='USBHUB3',
           DEVPKEY_Device_LocationPaths=f'{ctl}#USBROOT(0)', DEVPKEY_Device_ProblemCode=0)
    n += 1
    for p in range(44):
        if n >= 1000: break
        pid = 0x2000 + c * 64 + p
        inst = f'USB\\VID_1234&PID_{pid:04X}\\SERIAL{c:02}{p:02}'
        composite = p % 9 == 0
        usbdev([f'USB\\VID_1234&PID_{pid:04X}&REV_0100', f'USB\\VID_1234&PID_{pid:04X}'], DEVPKEY_Device_InstanceId=inst,
               DEVPKEY_Device_Parent=hub, SPDRP_SERVICE='usbccgp' if composite else 'USBSTOR',
               SPDRP_COMPATIBLEIDS='USB\\DevClass_00|USB\\COMPOSITE' if composite else 'USB\\Class_08&SubClass_06&Prot_50',
               DEVPKEY_Device_LocationPaths=f'{ctl}#USBROOT(0)#USB({p + 1})', DEVPKEY_Device_BusReportedDeviceDesc='Stick',
               DEVPKEY_Device_DriverVersion='10.0.1', DEVPKEY_Device_DriverDate='2006-06-21', DEVPKEY_Device_DriverProvider='Microsoft',
               DEVPKEY_Device_ProblemCode=0)
        n += 1
        if composite:
            for m in range(2):
                if n >= 1000: break
                usbdev([f'USB\\VID_1234&PID_{pid:04X}&REV_0100&MI_{m:02X}'], DEVPKEY_Device_InstanceId=f'USB\\VID_1234&PID_{pid:04X}&MI_{m:02X}\\7&{c:02}{p:02}&0&{m}',
                       DEVPKEY_Device_Parent=inst, SPDRP_SERVICE='HidUsb', SPDRP_COMPATIBLEIDS=f'USB\\Class_03&SubClass_01&Prot_0{m + 1}')
                n += 1
open(sys.argv[1], 'w').write('\n'.join(lines) + '\n')
PY

# run FIELDS CALLS: one listing; its time (ms) and record count on stdout.
run() {
    local log=$work/$1.calls
    if [ "$2" = calls ]; then : >"$log"; fi
    HALVANE_TEST_DEVICES=$(windows_path "$work/records.devices") \
    HALVANE_TEST_CALLS=$([ "$2" = calls ] && windows_path "$log" || true) \
    WINEDLLOVERRIDES="setupapi=n;mscoree,mshtml=" \
        "$here/cmake/wine-run.sh" "$prefix" "$work/app/device_records.exe" "$1" time 2>&1 >/dev/null |
        sed -n 's/^records \([0-9]*\) ms \([0-9.]*\).*/\2 \1/p'
}
percentiles() { sort -n | awk '{ v[NR] = $1 } END { printf "median %.1f ms (p10 %.1f, p90 %.1f)", v[int((NR + 1) / 2)], v[int(NR * 0.1) + 1], v[int(NR * 0.9 + 0.5)] }'; }

for fields in all ids; do
    run "$fields" calls >"$work/$fields.first"
    records=$(awk '{ print $2 }' "$work/$fields.first")
    for _ in $(seq "$rounds"); do run "$fields" none; done | awk '{ print $1 }' >"$work/$fields.times"
    echo "$fields: $records records, $(percentiles <"$work/$fields.times") over $rounds rounds"
    awk -v records="$records" '{ count[$1]++ } END { for (f in count) total += count[f];
        printf "  calls per record: %.2f in all\n", total / records;
        for (f in count) printf "  %-36s %.2f\n", f, count[f] / records }' "$work/$fields.calls" | sort
done
