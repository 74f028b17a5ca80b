// Names the operating system gives devices whose vendor or device the ID
// tables lack: on Windows the manufacturer and description the device's
// driver package installed, which the device manager shows. Kept per bus and
// identifiers, in UTF-8; the first device of a pair that has a name gives it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "catalogue/id_tables.h"

class SystemNames {
public:
    // An empty name is no name: the pair stays open for the next device.
    void AddVendor(DeviceKind bus, uint32_t vendorId, const std::string& name);
    void AddDevice(DeviceKind bus, uint32_t vendorId, uint32_t deviceId, const std::string& name);

    // Null when no device of the pair had a name.
    const std::string* Vendor(DeviceKind bus, uint32_t vendorId) const;
    const std::string* Device(DeviceKind bus, uint32_t vendorId, uint32_t deviceId) const;

private:
    using Key = std::tuple<int, uint32_t, uint32_t>;
    static const std::string* Find(const std::map<Key, std::string>& names, const Key& key);
    std::map<Key, std::string> vendors, devices;
};
