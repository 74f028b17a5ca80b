#!/usr/bin/env python3
"""Writes a synthetic sysfs tree of PCI functions that both halvane-report
(--sys-root DIR) and lspci (-A linux-sysfs -O sysfs.path=DIR/bus/pci) can read.

usage: make_sysfs_tree.py DIR COUNT spread|own-vendor|bound|pcie|usb PCI_IDS

spread:      the devices walk the list's device lines at an even stride, so
             they are spread over its vendors and named from it;
own-vendor:  every device has a vendor identifier of its own (most of them
             unknown to the list), up to 61,439 devices; beyond, the
             vendors repeat with another device identifier;
bound:       as spread, each function bound to a driver as on a real machine
             (DRIVER in its uevent and the driver link);
pcie:        as spread, each function PCI Express with the kernel's link
             files (every eighth at a width below its maximum; not judged
             narrowed, as the tree has no bridges for the port) and
             its three AER files, as halvane-report -lv and --json read them;
usb:         COUNT USB devices instead (no PCI functions): per bus a root hub,
             10 hubs and 9 devices behind each, every device with one
             interface, as the kernel shows them (uevent with DEVNUM, speed,
             strings). lsusb reads /dev/bus/usb, not this tree.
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


def write(path, text):
    with open(path, "w") as out:
        out.write(text)


def usb_device(devices, name, bus, devnum, ids, cls, driver, speed, strings, interface):
    """A USB device folder and its one interface folder ("NAME:1.0")."""
    path = os.path.join(devices, name)
    os.mkdir(path)
    vendor, product, release = ids
    write(os.path.join(path, "uevent"),
          "MAJOR=189\nMINOR=%d\nDEVNAME=bus/usb/%03d/%03d\nDEVTYPE=usb_device\nDRIVER=usb\n"
          "PRODUCT=%x/%x/%x\nTYPE=%d/0/0\nBUSNUM=%03d\nDEVNUM=%03d\n"
          % ((bus - 1) * 128 + devnum - 1, bus, devnum, vendor, product, release, cls, bus, devnum))
    attributes = {"idVendor": "%04x" % vendor, "idProduct": "%04x" % product, "bcdDevice": "%04x" % release,
                  "bDeviceClass": "%02x" % cls, "bDeviceSubClass": "00", "bDeviceProtocol": "00",
                  "speed": speed, "devnum": str(devnum), "busnum": str(bus),
                  "manufacturer": strings[0], "product": strings[1]}
    for attribute, value in attributes.items():
        write(os.path.join(path, attribute), value + "\n")
    owner = "%d-0" % bus if name.startswith("usb") else name
    interface_path = os.path.join(devices, owner + ":1.0")
    os.mkdir(interface_path)
    write(os.path.join(interface_path, "uevent"),
          "DEVTYPE=usb_interface\nDRIVER=%s\nPRODUCT=%x/%x/%x\nTYPE=%d/0/0\nINTERFACE=%d/%d/%d\n"
          % ((driver, vendor, product, release, cls) + interface))
    for attribute, value in zip(("bInterfaceClass", "bInterfaceSubClass", "bInterfaceProtocol"), interface):
        write(os.path.join(interface_path, attribute), "%02x\n" % value)


def usb_tree(folder, count):
    devices = os.path.join(folder, "bus", "usb", "devices")
    made, bus = 0, 0
    while made < count:
        bus += 1
        usb_device(devices, "usb%d" % bus, bus, 1, (0x1d6b, 0x0002, 0x0606), 9, "hub", "480",
                   ("Linux 6.1.0 ehci_hcd", "EHCI Host Controller"), (9, 0, 0))
        made += 1
        devnum = 2
        for hub in range(1, 11):
            if made >= count:
                break
            usb_device(devices, "%d-%d" % (bus, hub), bus, devnum, (0x05e3, 0x0608, 0x6060), 9, "hub", "480",
                       ("GenesysLogic", "USB2.0 Hub"), (9, 0, 0))
            made, devnum = made + 1, devnum + 1
            for port in range(1, 10):
                if made >= count:
                    break
                usb_device(devices, "%d-%d.%d" % (bus, hub, port), bus, devnum, (0x046d, 0xc52b, 0x1211), 0,
                           "usbhid", "12", ("Logitech", "USB Receiver"), (3, 1, 2))
                made, devnum = made + 1, devnum + 1


def main():
    folder, count, mode, pci_ids = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    devices = os.path.join(folder, "bus", "pci", "devices")
    os.makedirs(devices)
    os.makedirs(os.path.join(folder, "bus", "usb", "devices"))
    if mode == "usb":
        usb_tree(folder, count)
        return
    rows = device_lines(pci_ids)
    if mode == "bound":
        drivers = os.path.join(folder, "bus", "pci", "drivers")
        os.makedirs(os.path.join(drivers, "e1000e"))
    for i in range(count):
        if mode in ("spread", "bound", "pcie"):
            vendor, device = rows[(i * len(rows)) // max(count, 1) % len(rows)]
        else:
            # Vendor IDs have 16 bits: past 0xfffe they come round again
            # with the next device ID.
            vendor, device = 0x1000 + i % 0xEFFF, 0x0001 + i // 0xEFFF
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
        if mode == "pcie":
            attributes.update({
                "current_link_speed": "8.0 GT/s PCIe", "current_link_width": "4" if i % 8 == 0 else "16",
                "max_link_speed": "16.0 GT/s PCIe", "max_link_width": "16",
                "aer_dev_correctable": "RxErr 0\nBadTLP 0\nBadDLLP 0\nRollover 0\nTimeout 0\nNonFatalErr 0\n"
                                       "CorrIntErr 0\nHeaderOF 0\nTOTAL_ERR_COR %d" % (i % 3),
                "aer_dev_nonfatal": "Undefined 0\nDLP 0\nSDES 0\nTLP 0\nFCP 0\nCmpltTO 0\nCmpltAbrt 0\n"
                                    "UnxCmplt 0\nRxOF 0\nMalfTLP 0\nECRC 0\nUnsupReq 0\nACSViol 0\n"
                                    "TOTAL_ERR_NONFATAL 0",
                "aer_dev_fatal": "Undefined 0\nDLP 0\nSDES 0\nTLP 0\nTOTAL_ERR_FATAL 0",
            })
        for attribute, value in attributes.items():
            with open(os.path.join(path, attribute), "w") as out:
                out.write(value + "\n")
        # As the kernel writes it for every PCI function.
        with open(os.path.join(path, "uevent"), "w") as out:
            if mode == "bound":
                out.write("DRIVER=e1000e\n")
                os.symlink("../../drivers/e1000e", os.path.join(path, "driver"))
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
