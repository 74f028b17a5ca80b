#include "catalogue/device_registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char* FallbackName(uint32_t id)
{
    char text[32] = {};
    std::snprintf(text, sizeof text, "ID: 0x%04x", id);
    return strdup(text);
}

// The tables are sorted by key with no key twice (the generator refuses
// anything else), so a binary search finds exactly the row a linear scan would.
// Keys are compared in full 32 bits, so no identifier above 0xFFFF matches.
const VendorEntry* FindVendorRow(const VendorEntry* table, int32_t size, uint32_t vendorId)
{
    int32_t low = 0, high = size - 1;
    while (low <= high) {
        int32_t mid = low + (high - low) / 2;
        if (table[mid].vendorId == vendorId) return &table[mid];
        if (table[mid].vendorId < vendorId) low = mid + 1; else high = mid - 1;
    }
    return nullptr;
}

const DeviceEntry* FindDeviceRow(const DeviceEntry* table, int32_t size, uint32_t vendorId, uint32_t deviceId)
{
    int32_t low = 0, high = size - 1;
    while (low <= high) {
        int32_t mid = low + (high - low) / 2;
        const DeviceEntry& row = table[mid];
        if (row.vendorId == vendorId && row.deviceId == deviceId) return &row;
        bool below = row.vendorId < vendorId || (row.vendorId == vendorId && row.deviceId < deviceId);
        if (below) low = mid + 1; else high = mid - 1;
    }
    return nullptr;
}

void FreeGroups(VendorGroup* group)
{
    while (group) {
        DeviceNode* node = group->firstDevice;
        while (node) {
            DeviceNode* next = node->next;
            std::free(node->name);
            std::free(node);
            node = next;
        }
        VendorGroup* next = group->next;
        std::free(group->name);
        std::free(group);
        group = next;
    }
}

}  // namespace

DeviceRegistry::DeviceRegistry(DeviceKind kind_)
    : vendorTableSize(0), deviceTableSize(0), groupCount(0), deviceCount(0),
      vendorTable(nullptr), deviceTable(nullptr), firstGroup(nullptr), lastGroup(nullptr),
      kind(static_cast<int32_t>(kind_))
{
    if (kind_ == DeviceKind::Pci) {
        vendorTableSize = PciVendorCount;
        deviceTableSize = PciDeviceCount;
        vendorTable = PciVendorTable;
        deviceTable = PciDeviceTable;
    } else if (kind_ == DeviceKind::Usb) {
        vendorTableSize = UsbVendorCount;
        deviceTableSize = UsbDeviceCount;
        vendorTable = UsbVendorTable;
        deviceTable = UsbDeviceTable;
    }
}

DeviceRegistry::~DeviceRegistry()
{
    if (firstGroup) Clear();
}

char* DeviceRegistry::LookupVendorName(uint32_t vendorId) const
{
    if (vendorTableSize > 0) {
        if (const VendorEntry* row = FindVendorRow(vendorTable, vendorTableSize, vendorId))
            return strdup(row->name);
    }
    return FallbackName(vendorId);
}

char* DeviceRegistry::LookupDeviceName(uint32_t vendorId, uint32_t deviceId) const
{
    if (deviceTableSize > 0) {
        if (const DeviceEntry* row = FindDeviceRow(deviceTable, deviceTableSize, vendorId, deviceId))
            return strdup(row->name);
    }
    return FallbackName(deviceId);
}

VendorGroup* DeviceRegistry::FindGroup(uint32_t vendorId) const
{
    for (VendorGroup* group = firstGroup; group; group = group->next)
        if (group->vendorId == vendorId) return group;
    return nullptr;
}

void DeviceRegistry::AddVendor(uint32_t vendorId)
{
    if (FindGroup(vendorId)) return;
    auto* group = static_cast<VendorGroup*>(std::malloc(sizeof(VendorGroup)));
    if (!group) return;  // out of memory: the vendor stays unrecorded rather than crash
    group->vendorId = vendorId;
    group->name = LookupVendorName(vendorId);
    group->next = nullptr;
    group->firstDevice = nullptr;
    group->lastDevice = nullptr;
    ++groupCount;
    if (lastGroup) lastGroup->next = group;
    if (!firstGroup) firstGroup = group;
    lastGroup = group;
}

void DeviceRegistry::AddDevice(uint32_t vendorId, uint32_t deviceId, bool installed)
{
    if (!FindGroup(vendorId)) AddVendor(vendorId);
    VendorGroup* group = FindGroup(vendorId);
    if (!group) return;
    for (DeviceNode* node = group->firstDevice; node; node = node->next)
        if (node->deviceId == deviceId) return;  // the first add's installed flag stays
    auto* node = static_cast<DeviceNode*>(std::malloc(sizeof(DeviceNode)));
    if (!node) return;
    node->deviceId = deviceId;
    node->installed = installed ? 1 : 0;
    node->name = LookupDeviceName(vendorId, deviceId);
    node->next = nullptr;
    ++deviceCount;
    if (group->lastDevice) group->lastDevice->next = node;
    if (!group->firstDevice) group->firstDevice = node;
    group->lastDevice = node;
}

void DeviceRegistry::Clear()
{
    FreeGroups(firstGroup);
    firstGroup = nullptr;
    lastGroup = nullptr;
    groupCount = 0;
    deviceCount = 0;
}
