#include "catalogue/system_names.h"

void SystemNames::AddVendor(DeviceKind bus, uint32_t vendorId, const std::string& name)
{
    if (!name.empty()) vendors.emplace(Key{static_cast<int>(bus), vendorId, 0}, name);
}

void SystemNames::AddDevice(DeviceKind bus, uint32_t vendorId, uint32_t deviceId, const std::string& name)
{
    if (!name.empty()) devices.emplace(Key{static_cast<int>(bus), vendorId, deviceId}, name);
}

const std::string* SystemNames::Find(const std::map<Key, std::string>& names, const Key& key)
{
    const auto found = names.find(key);
    return found == names.end() ? nullptr : &found->second;
}

const std::string* SystemNames::Vendor(DeviceKind bus, uint32_t vendorId) const
{
    return Find(vendors, Key{static_cast<int>(bus), vendorId, 0});
}

const std::string* SystemNames::Device(DeviceKind bus, uint32_t vendorId, uint32_t deviceId) const
{
    return Find(devices, Key{static_cast<int>(bus), vendorId, deviceId});
}
