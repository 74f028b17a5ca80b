#!/usr/bin/env python3
"""Writes a synthetic sysfs tree of PCI functions that both halvane-report
(--sys-root DIR) and lspci (-A linux-sysfs -O sysfs.path=DIR/bus/pci) can read.

usage: make_sysfs_tree.py DIR COUNT spread|own-vendor PCI_IDS

spread:      the devices walk the list's device lines at an even stride, so
             they are spread over its vendors and named from it;
own-vendor:  every device has a vendor identifier of its own (most of them
             unknown to the list).
"""
import os
import struct
import sys


def device_lines(pci_ids):
    rows, vendor = [], None
    with open(pci_ids, encoding="utf-8", errors="replace") as ids:
        for line in ids:
            if line.startswith("C "):
                break
            if not line.strip() or line.startswith("#"):
                continue
            if not line.startswith("\t"):
                vendor = int(line[:4], 16)
            elif not line.startswith("\t\t"):
                rows.append((vendor, int(line[1:5], 16)))
    return rows


def main():
    folder, count, mode, pci_ids = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    rows = device_lines(pci_ids)
    devices = os.path.join(folder, "bus", "pci", "devices")
    os.makedirs(devices)
    os.makedirs(os.path.join(folder, "bus", "usb", "devices"))
    for i in range(count):
        if mode == "spread":
            vendor, device = rows[(i * len(rows)) // max(count, 1) % len(rows)]
        else:
            vendor, device = 0x1000 + i, 0x0001
        bus, slot, function = i // 256, (i // 8) % 32, i % 8
        name = "0000:%02x:%02x.%d" % (bus, slot, function)
        path = os.path.join(devices, name)
        os.mkdir(path)
        cls, revision, sub_vendor, sub_device = 0x020000, 1, vendor, device
        attributes = {
            "vendor": "0x%04x" % vendor, "device": "0x%04x" % device, "class": "0x%06x" % cls,
            "subsystem_vendor": "0x%04x" % sub_vendor, "subsystem_device": "0x%04x" % sub_device,
            "revision": "0x%02x" % revision, "irq": "0",
        }
        for attribute, value in attributes.items():
            with open(os.path.join(path, attribute), "w") as out:
                out.write(value + "\n")
        # As the kernel writes it for every PCI function.
        with open(os.path.join(path, "uevent"), "w") as out:
            out.write("PCI_CLASS=%X\nPCI_ID=%04X:%04X\nPCI_SUBSYS_ID=%04X:%04X\nPCI_SLOT_NAME=%s\n"
                      "MODALIAS=pci:v%08Xd%08Xsv%08Xsd%08Xbc%02Xsc%02Xi%02X\n"
                      % (cls, vendor, device, sub_vendor, sub_device, name, vendor, device, sub_vendor, sub_device,
                         cls >> 16, (cls >> 8) & 0xFF, cls & 0xFF))
        # The first 64 bytes of configuration space, as lspci reads them.
        config = bytearray(64)
        struct.pack_into("<HH", config, 0, vendor, device)
        config[8] = revision
        config[9:12] = cls.to_bytes(3, "little")
        struct.pack_into("<HH", config, 0x2C, sub_vendor, sub_device)
        with open(os.path.join(path, "config"), "wb") as out:
            out.write(config)
        with open(os.path.join(path, "resource"), "w") as out:
            out.write("0x0000000000000000 0x0000000000000000 0x0000000000000000\n" * 7)


main()
