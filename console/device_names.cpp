#include "console/device_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalogue/device_registry.h"
#include "catalogue/hex.h"
#include "catalogue/linux_tables.h"
#include "report/report_content.h"

namespace {

const DeviceRegistry& Tables(DeviceKind kind)
{
    static const DeviceRegistry pci(DeviceKind::Pci), usb(DeviceKind::Usb);
    return kind == DeviceKind::Pci ? pci : usb;
}

std::optional<std::string> Listed(const char* name)
{
    if (!name) return std::nullopt;
    return std::string(name);
}

}  // namespace

const char* ListedVendorText(DeviceKind kind, uint32_t vendorId)
{
    return ListedVendorName(Tables(kind), vendorId);
}

const char* ListedDeviceText(DeviceKind kind, uint32_t vendorId, uint32_t deviceId)
{
    return ListedDeviceName(Tables(kind), vendorId, deviceId);
}

std::optional<std::string> ListedVendor(DeviceKind kind, uint32_t vendorId)
{
    return Listed(ListedVendorText(kind, vendorId));
}

std::optional<std::string> ListedDevice(DeviceKind kind, uint32_t vendorId, uint32_t deviceId)
{
    return Listed(ListedDeviceText(kind, vendorId, deviceId));
}

DeviceNames LinuxNames(const DeviceRecord& device)
{
    return NamesOf(device, TableNames{ListedVendorText(device.bus, device.vendorId),
                                      ListedDeviceText(device.bus, device.vendorId, device.deviceId)});
}

std::optional<std::string> ClassName(const DeviceRecord& device)
{
    if (!device.classCode) return std::nullopt;
    const char* name = device.bus == DeviceKind::Pci ? PciClassName(*device.classCode) : UsbClassName(*device.classCode >> 16);
    if (!name) return std::nullopt;
    return std::string(name);
}

bool HasSubsystem(const DeviceRecord& device)
{
    return device.bus == DeviceKind::Pci && device.subsystem && device.subsystem->vendorId != 0 &&
           device.subsystem->vendorId != 0xFFFF;
}

namespace {

// The subsystem's own line of the list, else the device's name when the
// subsystem identifiers repeat the device's; null when neither is listed.
const char* SubsystemLine(const DeviceRecord& device)
{
    const SubsystemIds ids = device.subsystem.value_or(SubsystemIds{});
    if (const char* line = PciSubsystemName(device.vendorId, device.deviceId, ids.vendorId, ids.deviceId)) return line;
    if (ids.vendorId == device.vendorId && ids.deviceId == device.deviceId)
        return ListedDeviceText(DeviceKind::Pci, device.vendorId, device.deviceId);
    return nullptr;
}

// "VENDOR LINE", made in one allocation.
std::string Joined(const char* vendor, const char* line)
{
    const size_t vendorLength = std::strlen(vendor);
    std::string text;
    text.reserve(vendorLength + 1 + std::strlen(line));
    return text.append(vendor, vendorLength).append(1, ' ').append(line);
}

}  // namespace

std::optional<std::string> SubsystemName(const DeviceRecord& device)
{
    if (!HasSubsystem(device)) return std::nullopt;
    const char* vendor = ListedVendorText(DeviceKind::Pci, device.subsystem->vendorId);
    const char* line = SubsystemLine(device);
    if (!vendor || !line) return std::nullopt;
    return Joined(vendor, line);
}

std::string SubsystemText(const DeviceRecord& device, bool idsFollow)
{
    const SubsystemIds ids = device.subsystem.value_or(SubsystemIds{});
    const char* vendor = ListedVendorText(DeviceKind::Pci, ids.vendorId);
    const char* line = SubsystemLine(device);
    if (vendor && line) return Joined(vendor, line);
    if (idsFollow) return vendor ? std::string(vendor) + " Device" : "Device";
    if (vendor) return std::string(vendor) + " Device " + HexText(ids.deviceId, 4);
    return "Device " + HexText(ids.vendorId, 4) + ":" + HexText(ids.deviceId, 4);
}

std::string SpeedText(const DeviceRecord& device)
{
    return device.speed ? *device.speed + "M" : std::string();
}

NamedDevice LinuxNamed(const DeviceRecord& device)
{
    NamedDevice named;
    static_cast<DeviceRecord&>(named) = device;
    named.names = LinuxNames(device);
    named.names.className = ClassName(device);
    named.names.subsystem = SubsystemName(device);
    return named;
}

std::vector<NamedDevice> LinuxNamedDevices(const std::vector<DeviceRecord>& devices)
{
    std::vector<NamedDevice> named;
    named.reserve(devices.size());
    for (const DeviceRecord& device : devices) named.push_back(LinuxNamed(device));
    return named;
}
