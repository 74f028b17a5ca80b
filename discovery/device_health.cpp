#include "discovery/device_health.h"

#include <algorithm>
#include <cstdlib>

bool HasLink(const PciLink& link)
{
    return link.speed || link.width || link.maxSpeed || link.maxWidth;
}

bool LinkJudged(const DeviceHealth& health)
{
    return health.link.width && health.link.maxWidth && health.port.maxWidth;
}

bool LinkNarrowed(const DeviceHealth& health)
{
    const PciLink& link = health.link;
    return LinkJudged(health) && *link.width < std::min(*link.maxWidth, *health.port.maxWidth);
}

bool PlainDecimal(const std::string& text)
{
    if (text.empty() || text.size() > 16) return false;
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    if (whole.empty() || whole.find_first_not_of("0123456789") != std::string::npos || (whole.size() > 1 && whole[0] == '0'))
        return false;
    if (dot == std::string::npos) return true;
    const std::string fraction = text.substr(dot + 1);
    return !fraction.empty() && fraction.find_first_not_of("0123456789") == std::string::npos && fraction.back() != '0';
}

bool UsbVersionForm(const std::string& text)
{
    const size_t dot = text.find('.');
    return (dot == 1 || dot == 2) && text.size() == dot + 3 && text.find_first_not_of("0123456789.") == std::string::npos &&
           text.find('.', dot + 1) == std::string::npos;
}

bool CapabilityJudged(const DeviceHealth& health)
{
    return health.usbVersion.has_value();
}

bool BelowCapability(const DeviceHealth& health, const std::optional<std::string>& speed)
{
    if (!health.usbVersion || !speed) return false;
    const std::string& version = *health.usbVersion;
    if (version.empty() || version[0] < '0' || version[0] > '9' || std::atol(version.c_str()) < 3) return false;
    if (*speed == "1.5") return true;
    if (speed->empty() || speed->size() > 6 || speed->find_first_not_of("0123456789") != std::string::npos) return false;
    return std::atol(speed->c_str()) <= 480;
}

bool ProblemFault(const DeviceHealth& health)
{
    return health.problemCode && *health.problemCode != 0 && *health.problemCode != ProblemDisabled;
}

bool HealthFault(const DeviceHealth& health, const std::optional<std::string>& speed)
{
    return LinkNarrowed(health) || BelowCapability(health, speed) || ProblemFault(health);
}
