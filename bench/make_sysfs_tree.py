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
pcie:        as spread, laid out as the kernel lays out PCI Express: per
             group of eight functions a root port (bound to pcieport) on
             bus 00 and below it, on a bus of its own, a device of seven
             functions, the folders nested in devices/pci0000:00/ with
             links to them in bus/pci/devices (up to 255 ports a domain,
             then the next domain). Every function and port has the four
             link files (function 0 of every other device at x4 of x16,
             narrowed; the others at x16; all at 8 of 16 GT/s), the ports
             and the even functions the three AER files, the odd functions
             none; the configuration space holds the matching PCI Express
             capability, so lspci -vv shows the same links;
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


def config_space(vendor, device, cls, revision, sub_vendor, sub_device, express=None):
    """The first 64 bytes of configuration space, as lspci reads them; with
    express = (port type, max speed, max width, speed, width) 256 bytes with
    a PCI Express capability at 0x40 (speeds as the link registers code
    them: 1 2.5 GT/s, 2 5, 3 8, 4 16)."""
    config = bytearray(256 if express else 64)
    struct.pack_into("<HH", config, 0, vendor, device)
    config[8] = revision
    config[9:12] = cls.to_bytes(3, "little")
    struct.pack_into("<HH", config, 0x2C, sub_vendor, sub_device)
    if express:
        port_type, max_speed, max_width, speed, width = express
        config[6] |= 0x10  # a capability list
        config[0x34] = 0x40
        # Version 2; the device or port type in bits 7:4.
        struct.pack_into("<BBH", config, 0x40, 0x10, 0, 0x0002 | port_type << 4)
        struct.pack_into("<I", config, 0x40 + 0x0C, max_speed | max_width << 4)
        struct.pack_into("<H", config, 0x40 + 0x12, speed | width << 4)
    return config


def pci_function(folder, name, vendor, device, cls, express=None, aer=None, driver=None, secondary=None):
    """One function's folder with its attribute files; a bridge to bus
    secondary when that is given."""
    os.mkdir(folder)
    revision, sub_vendor, sub_device = 1, vendor, device
    attributes = {
        "vendor": "0x%04x" % vendor, "device": "0x%04x" % device, "class": "0x%06x" % cls,
        "subsystem_vendor": "0x%04x" % sub_vendor, "subsystem_device": "0x%04x" % sub_device,
        "revision": "0x%02x" % revision, "irq": "0",
    }
    if express:
        codes = {1: "2.5", 2: "5.0", 3: "8.0", 4: "16.0"}
        _, max_speed, max_width, speed, width = express
        attributes.update({
            "current_link_speed": "%s GT/s PCIe" % codes[speed], "current_link_width": str(width),
            "max_link_speed": "%s GT/s PCIe" % codes[max_speed], "max_link_width": str(max_width),
        })
    if aer:
        attributes.update({
            "aer_dev_correctable": "RxErr 0\nBadTLP 0\nBadDLLP 0\nRollover 0\nTimeout 0\nNonFatalErr 0\n"
                                   "CorrIntErr 0\nHeaderOF 0\nTOTAL_ERR_COR %d" % aer[0],
            "aer_dev_nonfatal": "Undefined 0\nDLP 0\nSDES 0\nTLP 0\nFCP 0\nCmpltTO 0\nCmpltAbrt 0\n"
                                "UnxCmplt 0\nRxOF 0\nMalfTLP 0\nECRC 0\nUnsupReq 0\nACSViol 0\n"
                                "TOTAL_ERR_NONFATAL %d" % aer[1],
            "aer_dev_fatal": "Undefined 0\nDLP 0\nSDES 0\nTLP 0\nTOTAL_ERR_FATAL %d" % aer[2],
        })
    for attribute, value in attributes.items():
        write(os.path.join(folder, attribute), value + "\n")
    # As the kernel writes it for every PCI function.
    with open(os.path.join(folder, "uevent"), "w") as out:
        if driver:
            out.write("DRIVER=%s\n" % driver[0])
            os.symlink(driver[1], os.path.join(folder, "driver"))
        out.write("PCI_CLASS=%X\nPCI_ID=%04X:%04X\nPCI_SUBSYS_ID=%04X:%04X\nPCI_SLOT_NAME=%s\n"
                  "MODALIAS=pci:v%08Xd%08Xsv%08Xsd%08Xbc%02Xsc%02Xi%02X\n"
                  % (cls, vendor, device, sub_vendor, sub_device, name, vendor, device, sub_vendor, sub_device,
                     cls >> 16, (cls >> 8) & 0xFF, cls & 0xFF))
    config = config_space(vendor, device, cls, revision, sub_vendor, sub_device, express)
    if secondary is not None:
        # A type 1 header, with the bus behind the port: primary, secondary, subordinate.
        config[0x0E] = 1
        config[0x18:0x1B] = bytes((0, secondary, secondary))
    with open(os.path.join(folder, "config"), "wb") as out:
        out.write(config)
    write(os.path.join(folder, "resource"), "0x0000000000000000 0x0000000000000000 0x0000000000000000\n" * 7)


def pcie_tree(folder, count, rows):
    """Root ports with a device of seven functions each, nested as the kernel
    nests them, linked from bus/pci/devices."""
    devices = os.path.join(folder, "bus", "pci", "devices")
    os.makedirs(os.path.join(folder, "bus", "pci", "drivers", "pcieport"))
    port_link = (4, 4, 16, 4, 16)  # root port, 16 GT/s x16, running at 16 GT/s x16
    for i in range(0, count, 8):
        group = i // 8
        domain, port = group // 255, group % 255
        host = os.path.join(folder, "devices", "pci%04x:00" % domain)
        os.makedirs(host, exist_ok=True)
        bridge = "%04x:00:%02x.%d" % (domain, port // 8, port % 8)
        bridge_folder = os.path.join(host, bridge)
        pci_function(bridge_folder, bridge, 0x8086, 0x0041, 0x060400, port_link,
                     aer=(group % 2, 0, 0), driver=("pcieport", "../../../bus/pci/drivers/pcieport"), secondary=port + 1)
        os.symlink("../../../devices/pci%04x:00/%s" % (domain, bridge), os.path.join(devices, bridge))
        for function in range(min(7, count - i - 1)):
            vendor, device = rows[((i + 1 + function) * len(rows)) // max(count, 1) % len(rows)]
            name = "%04x:%02x:00.%d" % (domain, port + 1, function)
            narrowed = function == 0 and group % 2 == 0
            link = (0, 4, 16, 3, 4 if narrowed else 16)  # endpoint, 16 GT/s x16, at 8 GT/s
            aer = (function % 3, 0, 0) if function % 2 == 0 else None
            pci_function(os.path.join(bridge_folder, name), name, vendor, device, 0x020000, link, aer)
            os.symlink("../../../devices/pci%04x:00/%s/%s" % (domain, bridge, name), os.path.join(devices, name))


def main():
    folder, count, mode, pci_ids = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    devices = os.path.join(folder, "bus", "pci", "devices")
    os.makedirs(devices)
    os.makedirs(os.path.join(folder, "bus", "usb", "devices"))
    if mode == "usb":
        usb_tree(folder, count)
        return
    rows = device_lines(pci_ids)
    if mode == "pcie":
        pcie_tree(folder, count, rows)
        return
    if mode == "bound":
        drivers = os.path.join(folder, "bus", "pci", "drivers")
        os.makedirs(os.path.join(drivers, "e1000e"))
    for i in range(count):
        if mode in ("spread", "bound"):
            vendor, device = rows[(i * len(rows)) // max(count, 1) % len(rows)]
        else:
            # Vendor IDs have 16 bits: past 0xfffe they come round again
            # with the next device ID.
            vendor, device = 0x1000 + i % 0xEFFF, 0x0001 + i // 0xEFFF
        bus, slot, function = i // 256, (i // 8) % 32, i % 8
        name = "0000:%02x:%02x.%d" % (bus, slot, function)
        driver = ("e1000e", "../../drivers/e1000e") if mode == "bound" else None
        pci_function(os.path.join(devices, name), name, vendor, device, 0x020000, driver=driver)


main()
