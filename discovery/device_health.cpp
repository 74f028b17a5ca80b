#include "discovery/device_health.h"

#include <algorithm>
#include <cstdlib>

bool LinkNarrowed(const DeviceHealth& health)
{
    const PciLink& link = health.link;
    if (link.width == 0 || link.maxWidth == 0 || health.port.maxWidth == 0) return false;
    return link.width < std::min(link.maxWidth, health.port.maxWidth);
}

bool BelowCapability(const DeviceHealth& health, const std::string& speed)
{
    const std::string& version = health.usbVersion;
    if (version.empty() || version[0] < '0' || version[0] > '9' || std::atol(version.c_str()) < 3) return false;
    if (speed == "1.5") return true;
    if (speed.empty() || speed.size() > 6 || speed.find_first_not_of("0123456789") != std::string::npos) return false;
    return std::atol(speed.c_str()) <= 480;
}
