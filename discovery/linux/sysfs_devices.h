// The Linux platform layer: the present PCI and USB devices read from sysfs
// and turned into the hardware-ID texts Windows would report, so the same
// RecordDevice and fingerprints run over them.
#pragma once
#include <string>
#include <vector>

#include "catalogue/device_registry.h"
#include "discovery/fingerprint.h"

struct SysfsDevice {
    std::string name;        // the entry's name under ROOT/bus/<bus>/devices
    std::string hardwareId;  // "PCI\VEN_8086&DEV_1237&SUBSYS_11001AF4&REV_02", "USB\VID_...", or empty when unreadable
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
