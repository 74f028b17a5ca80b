// The Linux platform layer: the present PCI and USB devices read from sysfs,
// their identifiers recorded through the same RecordIds and fingerprints as
// the Windows scan.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/device_registry.h"
#include "discovery/fingerprint.h"

struct SysfsDevice {
    std::string name;        // the entry's name under ROOT/bus/<bus>/devices
    bool readable;           // vendor and device (USB: idVendor, idProduct) read as 16-bit hex
    uint32_t vendorId;       // meaningful only when readable
    uint32_t deviceId;
    bool installed;          // a driver is bound (the entry has a "driver" link)
};

// The device entries of one bus in the sorted order of their names. PCI:
// every entry; USB: device entries only (interfaces, whose names hold ':',
// and the root hubs usbN are left out). A bus folder that does not exist
// holds no devices; one that exists but cannot be read is an error.
bool ListSysfsDevices(const std::string& root, DeviceKind kind, std::vector<SysfsDevice>& devices, std::string& error);

// A whole scan under root (normally /sys): zeroes the fingerprints, clears
// and fills both registries (PCI first), computes the three fingerprints.
// False with a message when root is not a readable sysfs tree or a bus
// folder cannot be read.
bool ScanSysfs(const std::string& root, DeviceRegistry& pci, DeviceRegistry& usb,
               ScanFingerprints& fingerprints, std::string& error);
