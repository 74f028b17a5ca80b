// The devices of one kind found by the last scan, grouped by vendor in the
// order found. Hand-made singly linked lists; records and names come from the
// C heap (malloc/strdup) and are released with free.
#pragma once
#include <cstdint>

#include "catalogue/id_tables.h"

struct DeviceNode {
    uint32_t deviceId;
    char* name;
    uint8_t installed;
    DeviceNode* next;
};

struct VendorGroup {
    uint32_t vendorId;
    char* name;
    VendorGroup* next;
    DeviceNode* firstDevice;
    DeviceNode* lastDevice;
};

class DeviceRegistry {
public:
    explicit DeviceRegistry(DeviceKind kind);
    ~DeviceRegistry();
    DeviceRegistry(const DeviceRegistry&) = delete;
    DeviceRegistry& operator=(const DeviceRegistry&) = delete;

    void AddDevice(uint32_t vendorId, uint32_t deviceId, bool installed);
    void AddVendor(uint32_t vendorId);
    VendorGroup* FindGroup(uint32_t vendorId) const;
    void Clear();

    // Each result is a new heap copy the caller releases with free: the
    // table's name, or "ID: 0x%04x" of the identifier being named. Null only
    // when the heap is exhausted.
    char* LookupVendorName(uint32_t vendorId) const;
    char* LookupDeviceName(uint32_t vendorId, uint32_t deviceId) const;

    int32_t vendorTableSize;
    int32_t deviceTableSize;
    int32_t groupCount;
    int32_t deviceCount;
    const VendorEntry* vendorTable;
    const DeviceEntry* deviceTable;
    VendorGroup* firstGroup;
    VendorGroup* lastGroup;
    int32_t kind;
};
