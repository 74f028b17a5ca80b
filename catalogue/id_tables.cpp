#include "catalogue/id_tables.h"

// The tables are sorted by key with no key twice (the generator refuses
// anything else), so a binary search finds exactly the row a front-to-back
// scan would.

const char* FindVendorName(const VendorEntry* table, int32_t size, uint32_t vendorId)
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

const char* FindDeviceName(const DeviceEntry* table, int32_t size, uint32_t vendorId, uint32_t deviceId)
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
