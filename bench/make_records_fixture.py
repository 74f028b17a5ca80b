#!/usr/bin/env python3
"""The stand-in's fixture of 3,000 device nodes the Windows benchmarks read:
2,000 PCI functions, 20 of them USB controllers, every property the record
reader asks for; 1,000 USB nodes: 20 root hubs, 780 devices, 100 composite
devices with two interface nodes each.
usage: make_records_fixture.py FILE"""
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
