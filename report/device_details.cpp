#include "report/device_details.h"

#include <cstring>

#include "catalogue/hex.h"
#include "report/report_content.h"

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

namespace {

// The table's name in UTF-8, else the device's own string on one line (USB;
// a blank one unused), else the system's; nothing when none has one.
std::optional<std::string> NameOf(const DeviceRecord& record, const char* listed, NameToUtf8 toUtf8,
                                  const std::optional<std::string>& own, const std::optional<std::string>& system,
                                  NameSource& source)
{
    source = NameSource::Ids;
    if (listed) return RegistryName(listed, toUtf8);
    if (record.bus == DeviceKind::Usb && own) {
        // The device's string is its own bytes: kept on one line.
        const std::string line = OneLine(*own);
        const size_t first = line.find_first_not_of(' '), last = line.find_last_not_of(' ');
        if (first != std::string::npos) {
            source = NameSource::Device;
            return line.substr(first, last - first + 1);
        }
    }
    if (system) {
        source = NameSource::System;
        return system;
    }
    return std::nullopt;
}

// The whole of text as hexadecimal digits, at most eight; nothing for any
// other text.
std::optional<uint32_t> HexOnly(const std::string& text)
{
    if (text.empty() || text.size() > 8) return std::nullopt;
    const HexDigits hex = ReadHex(text.c_str(), text.size(), false);
    if (hex.digits != text.size()) return std::nullopt;
    return hex.value;
}

}  // namespace

DeviceNames NamesOf(const DeviceRecord& record, const TableNames& listed)
{
    DeviceNames names;
    names.vendor = NameOf(record, listed.vendor, listed.toUtf8, record.manufacturer, record.systemVendorName,
                          names.vendorSource);
    names.device = NameOf(record, listed.device, listed.toUtf8, record.product, record.systemDeviceName,
                          names.deviceSource);
    return names;
}

NamedDevice NameDevice(DeviceRecord record, const TableNames& listed)
{
    NamedDevice named;
    named.names = NamesOf(record, listed);
    static_cast<DeviceRecord&>(named) = std::move(record);
    return named;
}

std::optional<std::string> ClassCodeText(const DeviceRecord& device)
{
    if (!device.classCode) return std::nullopt;
    return device.bus == DeviceKind::Pci ? HexText(*device.classCode >> 8, 4) : HexText(*device.classCode >> 16, 2);
}

std::optional<std::string> RevisionText(const DeviceRecord& device)
{
    if (!device.revision) return std::nullopt;
    if (device.bus == DeviceKind::Pci) return HexText(*device.revision, 2);
    return HexText(*device.revision >> 8, 1) + "." + HexText(*device.revision & 0xFF, 2);
}

// Each is read back only where the text is what ClassCodeText or
// RevisionText writes for the value read: one spelling per value and bus.
std::optional<uint32_t> ClassCodeFrom(DeviceKind bus, const std::string& text)
{
    const std::optional<uint32_t> digits = text.size() % 2 == 0 && text.size() <= 6 ? HexOnly(text) : std::nullopt;
    if (!digits) return std::nullopt;
    DeviceRecord device;
    device.bus = bus;
    device.classCode = *digits << (8 * (3 - text.size() / 2));
    if (ClassCodeText(device) != text) return std::nullopt;
    return device.classCode;
}

std::optional<uint32_t> RevisionFrom(DeviceKind bus, const std::string& text)
{
    const size_t dot = text.find('.');
    const std::optional<uint32_t> digits =
        HexOnly(dot == std::string::npos ? text : text.substr(0, dot) + text.substr(dot + 1));
    if (!digits) return std::nullopt;
    DeviceRecord device;
    device.bus = bus;
    device.revision = *digits;
    if (RevisionText(device) != text) return std::nullopt;
    return device.revision;
}

NamedDevice Sanitized(NamedDevice device)
{
    for (const IdentifyingDeviceField& field : IdentifyingDeviceFields()) field.leaveOut(device);
    return device;
}

DeviceList SanitizedList(DeviceList devices)
{
    auto at = std::move(devices.at);
    return {devices.count, [at = std::move(at)](size_t index) { return Sanitized(at(index)); }};
}

DeviceList ListOf(const std::vector<NamedDevice>& devices)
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

std::vector<NamedDevice> RegistryDevices(const PerBus<const DeviceRegistry*>& registries, NameToUtf8 toUtf8)
{
    std::vector<NamedDevice> devices;
    for (const DeviceRegistry* registry : registries.items) {
        if (!registry) continue;
        WalkRegistry(
            *registry, [](const VendorGroup&) {},
            [&](const VendorGroup& group, const DeviceNode& node) {
                DeviceRecord d;
                d.bus = static_cast<DeviceKind>(registry->kind);
                d.vendorId = group.vendorId;
                d.deviceId = node.deviceId;
                d.installed = node.installed;
                const TableNames listed{ListedVendorName(*registry, group.vendorId),
                                        ListedDeviceName(*registry, group.vendorId, node.deviceId), toUtf8};
                devices.push_back(NameDevice(std::move(d), listed));
            });
    }
    return devices;
}
