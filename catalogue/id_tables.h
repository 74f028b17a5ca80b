// The four constant ID tables compiled into the program, generated at build
// time from data/pci.ids and data/usb.ids. Each count is the table's only bound.
//
// Rows hold integers only: the identifiers and the offset of the row's name in
// IdNames, one pool of NUL-terminated names that equal names share. With no
// pointer in any row the loader relocates nothing for the tables.
#pragma once
#include <cstdint>

enum class DeviceKind : int32_t { Pci = 0, Usb = 1 };

struct VendorEntry {
    uint32_t vendorId;
    uint32_t nameOffset;
};

// Identifiers are 16 bits in the lists (the generator refuses anything else).
struct DeviceEntry {
    uint16_t vendorId;
    uint16_t deviceId;
    uint32_t nameOffset;
};

extern const char IdNames[];
extern const VendorEntry PciVendorTable[];
extern const int32_t PciVendorCount;
extern const DeviceEntry PciDeviceTable[];
extern const int32_t PciDeviceCount;
extern const VendorEntry UsbVendorTable[];
extern const int32_t UsbVendorCount;
extern const DeviceEntry UsbDeviceTable[];
extern const int32_t UsbDeviceCount;

// A row's name, NUL-terminated, valid for the whole run.
inline const char* EntryName(const VendorEntry& row) { return IdNames + row.nameOffset; }
inline const char* EntryName(const DeviceEntry& row) { return IdNames + row.nameOffset; }

// The name of the row with this key, or null when no row of the first `size`
// has it. Keys are compared in full 32 bits: no identifier above 0xFFFF matches.
const char* FindVendorName(const VendorEntry* table, int32_t size, uint32_t vendorId);
const char* FindDeviceName(const DeviceEntry* table, int32_t size, uint32_t vendorId, uint32_t deviceId);
