#include "discovery/pair_health.h"

std::optional<std::string> PcieGenerationSpeed(uint32_t generation)
{
    static const char* const speeds[] = {"2.5GT/s", "5GT/s", "8GT/s", "16GT/s", "32GT/s", "64GT/s"};
    if (generation < 1 || generation > sizeof speeds / sizeof speeds[0]) return std::nullopt;
    return speeds[generation - 1];
}

bool PairTakesHealth(const DeviceHealth& held, const DeviceHealth& next)
{
    // The faults the metrics count; Windows tells no USB speed, so a device
    // is never judged below its capability there.
    return !HealthFault(held, std::nullopt) && HealthFault(next, std::nullopt);
}
