// One present device, as every reader on every platform fills it and every
// output reads it: the Linux readers from sysfs, the Windows reader from the
// device-setup service. A fact is a field here; std::optional is the only
// way to say "not known" (a reader that was not asked for a field, or a
// platform that does not tell it, leaves it empty). Names are not facts of
// the device: they are derived from the ID tables and the strings below in
// one place.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/bus_table.h"
#include "discovery/device_health.h"

// What a reader is asked to read of each device, beyond the bus and the
// vendor and device identifiers, which it always reads. Only what the
// chosen output needs is read, so the report and the listing make no more
// system calls than they need.
enum DeviceField : unsigned {
    FieldIds = 0,
    FieldDriver = 1u << 0,        // the bound driver's name / the service's name
    FieldClass = 1u << 1,         // PCI class; USB class (a composite device's first interface's)
    FieldSubsystem = 1u << 2,     // PCI subsystem vendor and device
    FieldRevision = 1u << 3,      // PCI revision, USB bcdDevice
    FieldSpeed = 1u << 4,         // USB speed and device number
    FieldStrings = 1u << 5,       // USB manufacturer and product strings
    FieldParent = 1u << 6,        // the device above it
    FieldInterfaces = 1u << 7,    // USB interfaces with their class and driver
    // With FieldStrings: each string only where the ID tables lack the name
    // it would stand for, as the listing and the tree show them.
    FieldStringsIfUnnamed = 1u << 8,
    FieldHealth = 1u << 9,        // PCI Express link, AER totals, USB version and port, problem code
    FieldNuma = 1u << 10,         // PCI: the NUMA node
    FieldSerial = 1u << 11,       // USB serial number (names this one device)
    FieldInstanceId = 1u << 12,   // the platform's own name of the device
    FieldDriverPackage = 1u << 13,  // driver version, date and provider
    FieldSystemNames = 1u << 14,  // Windows: the names the system gives where the tables lack them
};
using DeviceFields = unsigned;

struct SubsystemIds {
    uint32_t vendorId = 0, deviceId = 0;
};

// A USB interface, listed under its device.
struct UsbInterface {
    std::string name;            // Linux "1-1.4:1.0"
    uint32_t classCode = 0;      // class << 16 | subclass << 8 | protocol
    std::optional<std::string> driver;  // nothing when none is bound
};

struct DeviceRecord {
    DeviceKind bus = DeviceKind::Pci;
    uint32_t vendorId = 0, deviceId = 0;
    bool installed = false;  // a driver is bound (Linux) / the device is installed (Windows)
    bool rootHub = false;    // a USB root hub: listed, but not a device of the registries

    // Windows: the device instance ID; Linux: the device's path under /sys
    // ("/devices/pci0000:00/0000:00:1f.2").
    std::optional<std::string> instanceId;
    // PCI "0000:00:1f.2"; USB a port path ("1-1.4", a root hub "usb1").
    std::optional<std::string> address;
    // The address of the device above it (upstream bridge or hub), when
    // that device is one the reader lists.
    std::optional<std::string> parent;
    // class << 16 | subclass << 8 | prog-if (USB: protocol); where the
    // platform gives only class and subclass, the last byte is 0.
    std::optional<uint32_t> classCode;
    std::optional<SubsystemIds> subsystem;
    std::optional<uint32_t> revision;  // PCI revision byte; USB bcdDevice (0x1211 for "12.11")
    std::optional<std::string> driver;
    std::optional<std::string> driverVersion, driverDate, driverProvider;  // date as "2023-04-27"
    std::optional<std::string> speed;  // USB, Mbit/s as the kernel writes it ("480", "1.5")
    std::optional<uint32_t> devnum;    // USB device number on its bus (Linux)
    std::optional<std::string> manufacturer, product, serial;  // USB strings, UTF-8 as read
    // Windows: the manufacturer and description the system's driver
    // package gives (SPDRP_MFG, SPDRP_DEVICEDESC).
    std::optional<std::string> systemVendorName, systemDeviceName;
    std::optional<uint32_t> numaNode;  // PCI
    std::vector<UsbInterface> interfaces;
    DeviceHealth health;
};
