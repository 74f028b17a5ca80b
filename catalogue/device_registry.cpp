#include "catalogue/device_registry.h"

#include "catalogue/bus_table.h"
#include "catalogue/hex.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// "ID: 0x%04x" of an identifier the tables do not name.
struct FallbackText {
    char text[16] = "ID: 0x";
    explicit FallbackText(uint32_t id) { FormatHex(id, 4, text + 6); }
};

}  // namespace

const char* ListedVendorName(const DeviceRegistry& r, uint32_t vendorId)
{
    return FindVendorName(r.vendorTable, r.vendorTableSize, vendorId);
}

const char* ListedDeviceName(const DeviceRegistry& r, uint32_t vendorId, uint32_t deviceId)
{
    return FindDeviceName(r.deviceTable, r.deviceTableSize, vendorId, deviceId);
}

DeviceRegistry::DeviceRegistry(DeviceKind kind_)
    : vendorTableSize(0), deviceTableSize(0), groupCount(0), deviceCount(0),
      vendorTable(nullptr), deviceTable(nullptr), firstGroup(nullptr), lastGroup(nullptr),
      kind(static_cast<int32_t>(kind_))
{
    if (const BusRow* bus = FindBus(kind_)) {
        vendorTableSize = *bus->vendorCount;
        deviceTableSize = *bus->deviceCount;
        vendorTable = bus->vendorTable;
        deviceTable = bus->deviceTable;
    }
}

char* DeviceRegistry::LookupVendorName(uint32_t vendorId) const
{
    const char* name = ListedVendorName(*this, vendorId);
    return strdup(name ? name : FallbackText(vendorId).text);
}

char* DeviceRegistry::LookupDeviceName(uint32_t vendorId, uint32_t deviceId) const
{
    const char* name = ListedDeviceName(*this, vendorId, deviceId);
    return strdup(name ? name : FallbackText(deviceId).text);
}

VendorGroup* DeviceRegistry::FindGroup(uint32_t vendorId) const
{
    VendorGroup* const* group = groupIndex.Find(vendorId);
    return group ? *group : nullptr;
}

// A copy the registry owns; null when the heap is exhausted (the reports
// then write "(null)", as for any missing text).
char* DeviceRegistry::KeepName(const char* name)
{
    try {
        return names.Copy(name);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The vendor's group, made and appended when it is new; null when the heap is
// exhausted, and then nothing has changed.
VendorGroup* DeviceRegistry::FindOrAddGroup(uint32_t vendorId)
{
    if (VendorGroup* group = FindGroup(vendorId)) return group;
    VendorGroup* group = nullptr;
    try {
        groups.push_back(VendorGroup{vendorId, nullptr, nullptr, nullptr, nullptr});
        group = &groups.back();
        bool inserted = false;
        groupIndex.Insert(vendorId, group, inserted);
    } catch (const std::bad_alloc&) {
        if (group) groups.pop_back();
        return nullptr;
    }
    const char* name = ListedVendorName(*this, vendorId);
    group->name = KeepName(name ? name : FallbackText(vendorId).text);
    ++groupCount;
    if (lastGroup) lastGroup->next = group;
    if (!firstGroup) firstGroup = group;
    lastGroup = group;
    return group;
}

void DeviceRegistry::AddVendor(uint32_t vendorId)
{
    FindOrAddGroup(vendorId);
}

void DeviceRegistry::AddDevice(uint32_t vendorId, uint32_t deviceId, bool installed)
{
    VendorGroup* group = FindOrAddGroup(vendorId);
    if (!group) return;
    const uint64_t pair = uint64_t(vendorId) << 32 | deviceId;
    if (deviceIndex.Find(pair)) return;  // the first add's installed flag stays
    DeviceNode* node = nullptr;
    try {
        nodes.push_back(DeviceNode{deviceId, nullptr, uint8_t(installed ? 1 : 0), nullptr});
        node = &nodes.back();
        bool inserted = false;
        deviceIndex.Insert(pair, 1, inserted);
    } catch (const std::bad_alloc&) {
        if (node) nodes.pop_back();
        return;
    }
    const char* name = ListedDeviceName(*this, vendorId, deviceId);
    node->name = KeepName(name ? name : FallbackText(deviceId).text);
    ++deviceCount;
    if (group->lastDevice) group->lastDevice->next = node;
    if (!group->firstDevice) group->firstDevice = node;
    group->lastDevice = node;
}

void DeviceRegistry::Clear()
{
    groupIndex.Clear();
    deviceIndex.Clear();
    nodes.clear();
    groups.clear();
    names.Clear();
    firstGroup = nullptr;
    lastGroup = nullptr;
    groupCount = 0;
    deviceCount = 0;
}
