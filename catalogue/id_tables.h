// The four constant ID tables compiled into the program, generated at build
// time from data/pci.ids and data/usb.ids. Each count is the table's only bound.
#pragma once
#include <cstdint>

enum class DeviceKind : int32_t { Pci = 0, Usb = 1 };

struct VendorEntry {
    uint32_t vendorId;
    const char* name;
};

struct DeviceEntry {
    uint32_t vendorId;
    uint32_t deviceId;
    const char* name;
};

extern const VendorEntry PciVendorTable[];
extern const int32_t PciVendorCount;
extern const DeviceEntry PciDeviceTable[];
extern const int32_t PciDeviceCount;
extern const VendorEntry UsbVendorTable[];
extern const int32_t UsbVendorCount;
extern const DeviceEntry UsbDeviceTable[];
extern const int32_t UsbDeviceCount;
