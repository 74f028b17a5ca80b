#include "discovery/win/read_health.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <optional>

#include "discovery/win/property_keys.h"

namespace {

// A device instance id is at most 200 characters (MAX_DEVICE_ID_LEN); a
// service that asks for more than this is answered with a failed read.
constexpr DWORD MaxInstanceIdBytes = 1024;

}  // namespace

std::optional<uint32_t> ReadNumberProperty(HealthReader::GetDevicePropertyCall call, HDEVINFO set,
                                           SP_DEVINFO_DATA* device, const DEVPROPKEY& key)
{
    DEVPROPTYPE type = 0;
    uint32_t value = 0;
    DWORD size = 0;
    if (!call(set, device, &key, &type, reinterpret_cast<BYTE*>(&value), sizeof value, &size, 0)) return std::nullopt;
    if ((type != DEVPROP_TYPE_UINT32 && type != DEVPROP_TYPE_INT32) || size != sizeof value) return std::nullopt;
    return value;
}

namespace {

std::optional<uint32_t> ReadNumber(HealthReader::GetDevicePropertyCall call, HDEVINFO set, SP_DEVINFO_DATA* device,
                                   const DEVPROPKEY& key)
{
    return ReadNumberProperty(call, set, device, key);
}

// A text up to its first NUL; empty when it cannot be read, is no string or
// is longer than any instance id.
std::wstring ReadText(HealthReader::GetDevicePropertyCall call, HDEVINFO set, SP_DEVINFO_DATA* device,
                      const DEVPROPKEY& key)
{
    DEVPROPTYPE type = 0;
    DWORD required = 0;
    if (call(set, device, &key, &type, nullptr, 0, &required, 0) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        type != DEVPROP_TYPE_STRING || required < sizeof(wchar_t) || required > MaxInstanceIdBytes)
        return std::wstring();
    std::wstring text(required / sizeof(wchar_t), L'\0');
    DWORD size = 0;
    if (!call(set, device, &key, &type, reinterpret_cast<BYTE*>(&text[0]), DWORD(text.size() * sizeof(wchar_t)),
              &size, 0) ||
        type != DEVPROP_TYPE_STRING)
        return std::wstring();
    text.resize(std::min<size_t>(text.size(), size / sizeof(wchar_t)));
    text.resize(text.find(L'\0') == std::wstring::npos ? text.size() : text.find(L'\0'));
    return text;
}

// Widths are lane counts (1, 2, 4 ... 32); anything else is not known.
std::optional<uint32_t> LaneCount(const std::optional<uint32_t>& value)
{
    if (value && *value >= 1 && *value <= 32) return value;
    return std::nullopt;
}

std::optional<std::string> Speed(const std::optional<uint32_t>& value)
{
    return value ? PcieGenerationSpeed(*value) : std::nullopt;
}

}  // namespace

DeviceHealth ReadOwnHealth(HealthReader::GetDevicePropertyCall call, HDEVINFO set, SP_DEVINFO_DATA* device,
                           DeviceKind kind)
{
    DeviceHealth health;
    // Windows tells every present device's code, 0 for none; a device
    // for which it tells nothing has no code the documents could show.
    health.problemCode = ReadNumber(call, set, device, ProblemCodeKey);
    if (kind == DeviceKind::Pci) {
        PciLink& link = health.link;
        link.speed = Speed(ReadNumber(call, set, device, CurrentLinkSpeedKey));
        link.width = LaneCount(ReadNumber(call, set, device, CurrentLinkWidthKey));
        link.maxSpeed = Speed(ReadNumber(call, set, device, MaxLinkSpeedKey));
        link.maxWidth = LaneCount(ReadNumber(call, set, device, MaxLinkWidthKey));
    }
    return health;
}

PciLink ReadPortMaxima(HealthReader::GetDevicePropertyCall call, HDEVINFO set, SP_DEVINFO_DATA* port)
{
    PciLink link;
    link.maxSpeed = Speed(ReadNumber(call, set, port, MaxLinkSpeedKey));
    link.maxWidth = LaneCount(ReadNumber(call, set, port, MaxLinkWidthKey));
    return link;
}

HealthReader::HealthReader(DeviceKind busKind)
    : kind(busKind),
      getProperty(reinterpret_cast<GetDevicePropertyCall>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"setupapi.dll"), "SetupDiGetDevicePropertyW"))))
{
}

void HealthReader::ReadDevice(HDEVINFO set, SP_DEVINFO_DATA* device, uint32_t vendorId, uint32_t deviceId)
{
    DeviceRead read{vendorId, deviceId, DeviceHealth{}, std::wstring()};
    if (getProperty) {
        read.health = ReadOwnHealth(getProperty, set, device, kind);
        // Conventional PCI has no link, so no port to judge it by.
        if (kind == DeviceKind::Pci && read.health.link.width)
            read.parent = ReadText(getProperty, set, device, ParentKey);
    }
    devices.push_back(std::move(read));
}

void HealthReader::Finish(HDEVINFO set, PairHealth& table)
{
    // Instance ids are compared without regard to case, as Windows does.
    std::map<std::wstring, PciLink> ports;
    for (DeviceRead& read : devices) {
        if (!read.parent.empty()) {
            std::wstring key = read.parent;
            for (wchar_t& c : key) c = wchar_t(std::towupper(c));
            auto port = ports.find(key);
            if (port == ports.end()) {
                PciLink link;
                SP_DEVINFO_DATA parent = {};
                parent.cbSize = sizeof parent;
                if (SetupDiOpenDeviceInfoW(set, read.parent.c_str(), nullptr, 0, &parent))
                    link = ReadPortMaxima(getProperty, set, &parent);
                port = ports.emplace(key, link).first;
            }
            read.health.port = port->second;
        }
        table.Add(kind, read.vendorId, read.deviceId, read.health);
    }
    devices.clear();
}
