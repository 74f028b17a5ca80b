// Which ID lists a build holds: each list's version, date and table sizes.
#pragma once
#include <cstdint>
#include <string>

#include "catalogue/id_tables.h"

struct IdListFacts {
    const char* bus;      // "PCI" or "USB"
    const char* version;  // as the list's header gives it, or "unknown"
    const char* date;     // likewise
    int32_t vendors;
    int32_t devices;
};

IdListFacts ListFacts(DeviceKind kind);

// "PCI 2023.04.10 (2023-04-10 20:08:02)": the same in every language.
std::string ListVersionText(DeviceKind kind);
