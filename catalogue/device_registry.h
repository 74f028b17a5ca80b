// The devices of one kind found by the last scan, grouped by vendor in the
// order found. Readers walk the singly linked lists (or WalkRegistry); the
// registry owns every record and name and finds a vendor's group and a
// device's node through indexes kept beside the lists, so recording n
// devices takes time linear in n whatever their vendors.
#pragma once
#include <cstdint>
#include <deque>

#include "catalogue/bus_table.h"
#include "catalogue/id_index.h"
#include "catalogue/id_tables.h"
#include "catalogue/name_pool.h"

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
    DeviceRegistry(const DeviceRegistry&) = delete;
    DeviceRegistry& operator=(const DeviceRegistry&) = delete;

    // A device already recorded keeps its first installed flag. When the heap
    // is exhausted the device (or its whole group) stays unrecorded.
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

private:
    VendorGroup* FindOrAddGroup(uint32_t vendorId);
    char* KeepName(const char* name);

    // Storage of the lists (a deque never moves what it holds) and names.
    std::deque<VendorGroup> groups;
    std::deque<DeviceNode> nodes;
    NamePool names;
    // Each vendor's group, and the (vendor, device) pairs already recorded:
    // every vendor's set of device identifiers in one table.
    IdIndex<VendorGroup*> groupIndex;
    IdIndex<uint8_t> deviceIndex;
};

// One registry for each bus, owned elsewhere.
using BusRegistries = PerBus<DeviceRegistry*>;

// The tables' name of a vendor or device of the registry's kind, or null when
// the tables do not hold it; the registry's own names carry the fallback
// text instead, for the tree and the report that show it.
const char* ListedVendorName(const DeviceRegistry& registry, uint32_t vendorId);
const char* ListedDeviceName(const DeviceRegistry& registry, uint32_t vendorId, uint32_t deviceId);

// The one walk over a registry: each vendor group in the order found
// (onVendor), each followed by its devices in the order found (onDevice).
template <typename OnVendor, typename OnDevice>
void WalkRegistry(const DeviceRegistry& registry, OnVendor&& onVendor, OnDevice&& onDevice)
{
    for (const VendorGroup* group = registry.firstGroup; group; group = group->next) {
        onVendor(*group);
        for (const DeviceNode* node = group->firstDevice; node; node = node->next) onDevice(*group, *node);
    }
}
