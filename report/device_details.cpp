#include "report/device_details.h"

#include <cstring>

std::string RegistryName(const char* name, NameToUtf8 toUtf8)
{
    const std::string text = name ? name : "(null)";
    return toUtf8 ? toUtf8(text) : text;
}

std::optional<std::string> TableName(const char* registryName, NameToUtf8 toUtf8)
{
    if (!registryName || std::strncmp(registryName, "ID: 0x", 6) == 0) return std::nullopt;
    return RegistryName(registryName, toUtf8);
}

std::vector<DeviceDetails> RegistryDevices(const DeviceRegistry* pci, const DeviceRegistry* usb, NameToUtf8 toUtf8)
{
    std::vector<DeviceDetails> devices;
    for (const DeviceRegistry* registry : {pci, usb}) {
        if (!registry) continue;
        WalkRegistry(
            *registry, [](const VendorGroup&) {},
            [&](const VendorGroup& group, const DeviceNode& node) {
                DeviceDetails d;
                d.bus = static_cast<DeviceKind>(registry->kind);
                d.vendorId = group.vendorId;
                d.deviceId = node.deviceId;
                d.vendorName = TableName(group.name, toUtf8);
                d.deviceName = TableName(node.name, toUtf8);
                d.installed = node.installed;
                devices.push_back(std::move(d));
            });
    }
    return devices;
}
