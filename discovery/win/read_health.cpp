#include "discovery/win/read_health.h"

#include <optional>

#include "discovery/win/property_keys.h"

std::optional<uint32_t> ReadNumberProperty(GetDevicePropertyCall call, HDEVINFO set,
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

std::optional<uint32_t> ReadNumber(GetDevicePropertyCall call, HDEVINFO set, SP_DEVINFO_DATA* device,
                                   const DEVPROPKEY& key)
{
    return ReadNumberProperty(call, set, device, key);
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

DeviceHealth ReadOwnHealth(GetDevicePropertyCall call, HDEVINFO set, SP_DEVINFO_DATA* device,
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

PciLink ReadPortMaxima(GetDevicePropertyCall call, HDEVINFO set, SP_DEVINFO_DATA* port)
{
    PciLink link;
    link.maxSpeed = Speed(ReadNumber(call, set, port, MaxLinkSpeedKey));
    link.maxWidth = LaneCount(ReadNumber(call, set, port, MaxLinkWidthKey));
    return link;
}
