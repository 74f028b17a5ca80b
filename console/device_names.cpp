#include "console/device_names.h"

#include <cstdio>
#include <cstdlib>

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

std::string Taken(char* name)
{
    std::string text = name ? name : "";
    std::free(name);
    return text;
}

}  // namespace

std::string VendorName(DeviceKind kind, uint32_t vendorId)
{
    return Taken(Tables(kind).LookupVendorName(vendorId));
}

std::string DeviceName(DeviceKind kind, uint32_t vendorId, uint32_t deviceId)
{
    return Taken(Tables(kind).LookupDeviceName(vendorId, deviceId));
}

bool HasVendorName(DeviceKind kind, uint32_t vendorId)
{
    // The fallback is the only name that can start this way; no list entry does.
    return VendorName(kind, vendorId).compare(0, 6, "ID: 0x") != 0;
}

bool HasDeviceName(DeviceKind kind, uint32_t vendorId, uint32_t deviceId)
{
    return DeviceName(kind, vendorId, deviceId).compare(0, 6, "ID: 0x") != 0;
}

namespace {

std::optional<std::string> Shown(const LinuxDevice& device, bool inTables, const std::string& tableName,
                                 const std::string& own, bool& fromDevice)
{
    fromDevice = false;
    if (inTables) return tableName;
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
    const bool known = HasVendorName(device.bus, device.vendorId);
    return Shown(device, known, known ? VendorName(device.bus, device.vendorId) : "", device.manufacturer, fromDevice);
}

std::optional<std::string> ShownDeviceName(const LinuxDevice& device, bool& fromDevice)
{
    const bool known = HasDeviceName(device.bus, device.vendorId, device.deviceId);
    return Shown(device, known, known ? DeviceName(device.bus, device.vendorId, device.deviceId) : "", device.product,
                 fromDevice);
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

std::optional<std::string> SubsystemName(const LinuxDevice& device)
{
    if (!HasSubsystem(device)) return std::nullopt;
    std::string name;
    if (const char* line = PciSubsystemName(device.vendorId, device.deviceId, device.subVendorId, device.subDeviceId))
        name = line;
    else if (device.subVendorId == device.vendorId && device.subDeviceId == device.deviceId)
        name = DeviceName(DeviceKind::Pci, device.vendorId, device.deviceId);
    else
        // No vendor is above 0xFFFF, so this is the fallback of the subsystem's own identifier.
        name = DeviceName(DeviceKind::Pci, 0x10000, device.subDeviceId);
    return VendorName(DeviceKind::Pci, device.subVendorId) + " " + name;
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

std::vector<DeviceDetails> LinuxDeviceDetails(const std::vector<LinuxDevice>& devices)
{
    std::vector<DeviceDetails> details;
    details.reserve(devices.size());
    for (const LinuxDevice& device : devices) {
        DeviceDetails d;
        d.bus = device.bus;
        d.vendorId = device.vendorId;
        d.deviceId = device.deviceId;
        d.vendorName = ShownVendorName(device, d.vendorNameFromDevice);
        d.deviceName = ShownDeviceName(device, d.deviceNameFromDevice);
        d.installed = device.bound;
        d.address = device.address;
        d.classCode = ClassCode(device);
        d.className = ClassName(device);
        if (HasSubsystem(device))
            d.subsystem = DeviceSubsystem{device.subVendorId, device.subDeviceId, SubsystemName(device).value_or("")};
        d.revision = RevisionText(device);
        d.driver = device.driver;
        d.speed = device.speed;
        d.manufacturer = device.manufacturer;
        d.product = device.product;
        d.parent = device.parent;
        details.push_back(std::move(d));
    }
    return details;
}
