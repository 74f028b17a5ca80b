// Device health where devices are seen as vendor and device pairs (a
// version-2 Windows document lists one entry per pair, while the system
// tells the health of each device): a fault in any device of a pair must not
// be hidden behind a sound twin.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/id_tables.h"
#include "discovery/device_health.h"

// The PCI Express generation as Windows numbers link speeds (1 = 2.5GT/s ...
// 6 = 64GT/s), spelled as the Linux edition spells sysfs speeds ("8GT/s");
// nothing for any other number (not known).
std::optional<std::string> PcieGenerationSpeed(uint32_t generation);

// The rule for a pair: whether a later device's health takes the place of
// the one the pair holds so far. It does when it has a fault (HealthFault,
// without a USB speed, which Windows does not tell; a disabled device has
// none) and the held one has none, so the first faulty device of a pair
// gives the pair's health, else the first device. Wherever a per-pair view
// (the Windows documents) is compared with per-device records (a Linux tree
// or document), both are folded by this rule, so unchanged hardware never
// compares as changed.
bool PairTakesHealth(const DeviceHealth& held, const DeviceHealth& next);
