// The listing's filters, as lspci has them: -d [VENDOR]:[DEVICE],
// -s ADDRESS (a PCI address with lspci's partial forms, or a USB path) and
// --bus pci|usb. Every part left out matches anything.
#pragma once
#include <string>
#include <vector>

#include "discovery/linux/sysfs_devices.h"

struct DeviceFilter {
    long vendorId = -1, deviceId = -1;  // -d
    // -s, PCI form [[[DOMAIN]:]BUS]:][SLOT][.[FUNC]]: each part or -1
    bool pciSlot = false;
    long domain = -1, pciBus = -1, slot = -1, function = -1;
    // -s, USB form: BUS- or usbBUS (the whole bus), BUS-PORT[.PORT...] (that
    // device and everything behind it)
    bool usbSlot = false;
    long usbBus = -1;
    std::string usbPath;  // "1-1.4", empty for the whole bus
    int bus = -1;         // --bus: -1 both, else DeviceKind
};

// Each false with a message naming what is wrong.
bool ParseIdFilter(const std::string& text, DeviceFilter& filter, std::string& error);
bool ParseSlotFilter(const std::string& text, DeviceFilter& filter, std::string& error);
bool ParseBusFilter(const std::string& text, DeviceFilter& filter, std::string& error);

bool MatchesFilter(const DeviceFilter& filter, const DeviceRecord& device);
