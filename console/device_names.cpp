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

namespace {

std::optional<std::string> Shown(const LinuxDevice& device, const char* listed, const std::string& own, bool& fromDevice)
{
    fromDevice = false;
    if (listed) return std::string(listed);
    // The device's string is its own bytes: kept on one line, blank ones unused.
    const std::string line = OneLine(own);
    const size_t first = line.find_first_not_of(' '), last = line.find_last_not_of(' ');
    if (device.bus != DeviceKind::Usb || first == std::string::npos) return std::nullopt;
    fromDevice = true;
    return line.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> ShownVendorName(const LinuxDevice& device, bool& fromDevice)
{
    return Shown(device, ListedVendorText(device.bus, device.vendorId), device.manufacturer, fromDevice);
}

std::optional<std::string> ShownDeviceName(const LinuxDevice& device, bool& fromDevice)
{
    return Shown(device, ListedDeviceText(device.bus, device.vendorId, device.deviceId), device.product, fromDevice);
}

std::optional<std::string> ClassName(const LinuxDevice& device)
{
    if (!device.hasClass) return std::nullopt;
    const char* name = device.bus == DeviceKind::Pci ? PciClassName(device.classCode) : UsbClassName(device.classCode >> 16);
    if (!name) return std::nullopt;
    return std::string(name);
}

std::string ClassCode(const LinuxDevice& device)
{
    if (!device.hasClass) return std::string();
    return device.bus == DeviceKind::Pci ? HexText(device.classCode >> 8, 4) : HexText(device.classCode >> 16, 2);
}

bool HasSubsystem(const LinuxDevice& device)
{
    return device.bus == DeviceKind::Pci && device.hasSubsystem && device.subVendorId != 0 && device.subVendorId != 0xFFFF;
}

namespace {

// The subsystem's own line of the list, else the device's name when the
// subsystem identifiers repeat the device's; null when neither is listed.
const char* SubsystemLine(const LinuxDevice& device)
{
    if (const char* line = PciSubsystemName(device.vendorId, device.deviceId, device.subVendorId, device.subDeviceId))
        return line;
    if (device.subVendorId == device.vendorId && device.subDeviceId == device.deviceId)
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

std::optional<std::string> SubsystemName(const LinuxDevice& device)
{
    if (!HasSubsystem(device)) return std::nullopt;
    const char* vendor = ListedVendorText(DeviceKind::Pci, device.subVendorId);
    const char* line = SubsystemLine(device);
    if (!vendor || !line) return std::nullopt;
    return Joined(vendor, line);
}

std::string SubsystemText(const LinuxDevice& device, bool idsFollow)
{
    const char* vendor = ListedVendorText(DeviceKind::Pci, device.subVendorId);
    const char* line = SubsystemLine(device);
    if (vendor && line) return Joined(vendor, line);
    if (idsFollow) return vendor ? std::string(vendor) + " Device" : "Device";
    if (vendor) return std::string(vendor) + " Device " + HexText(device.subDeviceId, 4);
    return "Device " + HexText(device.subVendorId, 4) + ":" + HexText(device.subDeviceId, 4);
}

std::string SpeedText(const LinuxDevice& device)
{
    return device.speed.empty() ? std::string() : device.speed + "M";
}

std::string RevisionText(const LinuxDevice& device)
{
    if (!device.hasRevision) return std::string();
    if (device.bus == DeviceKind::Pci) return HexText(device.revision, 2);
    return HexText(device.revision >> 8, 1) + "." + HexText(device.revision & 0xFF, 2);
}

DeviceDetails LinuxDeviceDetail(const LinuxDevice& device)
{
    DeviceDetails d;
    d.bus = device.bus;
    d.vendorId = device.vendorId;
    d.deviceId = device.deviceId;
    bool vendorFromDevice = false, deviceFromDevice = false;
    d.vendorName = ShownVendorName(device, vendorFromDevice);
    d.deviceName = ShownDeviceName(device, deviceFromDevice);
    d.vendorNameSource = vendorFromDevice ? NameSource::Device : NameSource::Ids;
    d.deviceNameSource = deviceFromDevice ? NameSource::Device : NameSource::Ids;
    d.installed = device.bound;
    d.address = device.address;
    d.classCode = ClassCode(device);
    d.className = ClassName(device);
    if (HasSubsystem(device))
        d.subsystem = DeviceSubsystem{device.subVendorId, device.subDeviceId, SubsystemName(device)};
    d.revision = RevisionText(device);
    d.driver = device.driver;
    d.speed = device.speed;
    d.manufacturer = device.manufacturer;
    d.product = device.product;
    d.parent = device.parent;
    d.numaNode = device.numaNode;
    d.serial = device.serial;
    d.health = device.health;
    return d;
}

std::vector<DeviceDetails> LinuxDeviceDetails(const std::vector<LinuxDevice>& devices)
{
    std::vector<DeviceDetails> details;
    details.reserve(devices.size());
    for (const LinuxDevice& device : devices) details.push_back(LinuxDeviceDetail(device));
    return details;
}
