#include "catalogue/linux_tables.h"

#include <algorithm>
#include <tuple>

namespace {

const char* FindClass(const ClassEntry* table, int32_t count, uint32_t key)
{
    const ClassEntry* end = table + count;
    const ClassEntry* found =
        std::lower_bound(table, end, key, [](const ClassEntry& row, uint32_t k) { return row.key < k; });
    return found != end && found->key == key ? LinuxTableNames + found->name : nullptr;
}

}  // namespace

const char* PciClassName(uint32_t classCode)
{
    const uint32_t cls = classCode >> 16 & 0xFF, sub = classCode >> 8 & 0xFF;
    if (const char* name = FindClass(PciClassTable, PciClassTableCount, 2u << 24 | cls << 16 | sub << 8)) return name;
    return FindClass(PciClassTable, PciClassTableCount, 1u << 24 | cls << 16);
}

const char* PciProgIfName(uint32_t classCode)
{
    return FindClass(PciClassTable, PciClassTableCount, 3u << 24 | (classCode & 0xFFFFFF));
}

const char* UsbClassName(uint32_t usbClass)
{
    return FindClass(UsbClassTable, UsbClassTableCount, 1u << 24 | (usbClass & 0xFF) << 16);
}

const char* PciSubsystemName(uint32_t vendorId, uint32_t deviceId, uint32_t subVendorId, uint32_t subDeviceId)
{
    const SubsystemEntry* end = PciSubsystemTable + PciSubsystemTableCount;
    auto key = [](const SubsystemEntry& r) {
        return std::make_tuple(uint32_t(r.vendorId), uint32_t(r.deviceId), uint32_t(r.subVendorId), uint32_t(r.subDeviceId));
    };
    const auto wanted = std::make_tuple(vendorId, deviceId, subVendorId, subDeviceId);
    const SubsystemEntry* found = std::lower_bound(PciSubsystemTable, end, wanted,
                                                   [&](const SubsystemEntry& r, const decltype(wanted)& k) { return key(r) < k; });
    return found != end && key(*found) == wanted ? LinuxTableNames + found->name : nullptr;
}
