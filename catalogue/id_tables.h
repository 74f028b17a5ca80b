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

// The version and date of each list the tables were made from, as the list's
// header gives them (printable ASCII), or "unknown".
extern const char PciIdsVersion[];
extern const char PciIdsDate[];
extern const char UsbIdsVersion[];
extern const char UsbIdsDate[];

// A row's name, NUL-terminated, valid for the whole run.
inline const char* EntryName(const VendorEntry& row) { return IdNames + row.nameOffset; }
inline const char* EntryName(const DeviceEntry& row) { return IdNames + row.nameOffset; }

// The name of the row with this key, or null when no row of the first `size`
// has it. Keys are compared in full 32 bits: no identifier above 0xFFFF
// matches. The tables are sorted by key with no key twice (the generator
// refuses anything else), so a binary search finds exactly the row a
// front-to-back scan would. Inline: a registry's lookup is mostly this search.
inline const char* FindVendorName(const VendorEntry* table, int32_t size, uint32_t vendorId)
{
    int32_t low = 0, high = size - 1;
    while (low <= high) {
        int32_t mid = low + (high - low) / 2;
        uint32_t key = table[mid].vendorId;
        if (key == vendorId) return EntryName(table[mid]);
        if (key < vendorId) low = mid + 1; else high = mid - 1;
    }
    return nullptr;
}

inline const char* FindDeviceName(const DeviceEntry* table, int32_t size, uint32_t vendorId, uint32_t deviceId)
{
    if (vendorId > 0xFFFF || deviceId > 0xFFFF) return nullptr;
    // Rows are in order of vendor, then device: one 32-bit key orders them.
    const uint32_t wanted = vendorId << 16 | deviceId;
    int32_t low = 0, high = size - 1;
    while (low <= high) {
        int32_t mid = low + (high - low) / 2;
        uint32_t key = uint32_t(table[mid].vendorId) << 16 | table[mid].deviceId;
        if (key == wanted) return EntryName(table[mid]);
        if (key < wanted) low = mid + 1; else high = mid - 1;
    }
    return nullptr;
}
