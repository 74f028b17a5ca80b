#include "report/device_details.h"

#include <cstring>

std::optional<std::string> TableName(const char* registryName)
{
    if (!registryName || std::strncmp(registryName, "ID: 0x", 6) == 0) return std::nullopt;
    return std::string(registryName);
}

std::vector<DeviceDetails> RegistryDevices(const DeviceRegistry* pci, const DeviceRegistry* usb)
{
    std::vector<DeviceDetails> devices;
    for (const DeviceRegistry* registry : {pci, usb}) {
        if (!registry) continue;
        for (const VendorGroup* group = registry->firstGroup; group; group = group->next) {
            for (const DeviceNode* node = group->firstDevice; node; node = node->next) {
                DeviceDetails d;
                d.bus = static_cast<DeviceKind>(registry->kind);
                d.vendorId = group->vendorId;
                d.deviceId = node->deviceId;
                d.vendorName = TableName(group->name);
                d.deviceName = TableName(node->name);
                d.installed = node->installed;
                devices.push_back(std::move(d));
            }
        }
    }
    return devices;
}
