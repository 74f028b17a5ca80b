#include "report/device_details.h"

#include <cstring>

namespace {

const char* const NameSourceTexts[] = {"ids", "device", "system"};

}  // namespace

const char* NameSourceText(NameSource source)
{
    return NameSourceTexts[static_cast<size_t>(source)];
}

NameSource NameSourceFrom(const std::optional<std::string>& text)
{
    for (size_t i = 0; text && i < sizeof NameSourceTexts / sizeof NameSourceTexts[0]; ++i)
        if (*text == NameSourceTexts[i]) return static_cast<NameSource>(i);
    return NameSource::Ids;
}

const std::vector<IdentifyingDeviceField>& IdentifyingDeviceFields()
{
    static const std::vector<IdentifyingDeviceField> fields = {
        {"serial", [](DeviceDetails& device) { device.serial.clear(); }},
    };
    return fields;
}

DeviceDetails Sanitized(DeviceDetails device)
{
    for (const IdentifyingDeviceField& field : IdentifyingDeviceFields()) field.leaveOut(device);
    return device;
}

DeviceList SanitizedList(DeviceList devices)
{
    auto at = std::move(devices.at);
    return {devices.count, [at = std::move(at)](size_t index) { return Sanitized(at(index)); }};
}

DeviceList ListOf(const std::vector<DeviceDetails>& devices)
{
    return {devices.size(), [&devices](size_t index) { return devices[index]; }};
}

std::string RegistryName(const char* name, NameToUtf8 toUtf8)
{
    const std::string text = name ? name : "(null)";
    return toUtf8 ? toUtf8(text) : text;
}

std::optional<std::string> ListedName(const char* tableName, NameToUtf8 toUtf8)
{
    if (!tableName) return std::nullopt;
    return RegistryName(tableName, toUtf8);
}

std::vector<DeviceDetails> RegistryDevices(const PerBus<const DeviceRegistry*>& registries, NameToUtf8 toUtf8)
{
    std::vector<DeviceDetails> devices;
    for (const DeviceRegistry* registry : registries.items) {
        if (!registry) continue;
        WalkRegistry(
            *registry, [](const VendorGroup&) {},
            [&](const VendorGroup& group, const DeviceNode& node) {
                DeviceDetails d;
                d.bus = static_cast<DeviceKind>(registry->kind);
                d.vendorId = group.vendorId;
                d.deviceId = node.deviceId;
                d.vendorName = ListedName(ListedVendorName(*registry, group.vendorId), toUtf8);
                d.deviceName = ListedName(ListedDeviceName(*registry, group.vendorId, node.deviceId), toUtf8);
                d.installed = node.installed;
                devices.push_back(std::move(d));
            });
    }
    return devices;
}

void NameUnlisted(std::vector<DeviceDetails>& devices, const SystemNames& names)
{
    for (DeviceDetails& d : devices) {
        if (!d.vendorName) {
            if (const std::string* name = names.Vendor(d.bus, d.vendorId)) {
                d.vendorName = *name;
                d.vendorNameSource = NameSource::System;
            }
        }
        if (!d.deviceName) {
            if (const std::string* name = names.Device(d.bus, d.vendorId, d.deviceId)) {
                d.deviceName = *name;
                d.deviceNameSource = NameSource::System;
            }
        }
    }
}
