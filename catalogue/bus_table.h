// The buses, one row each: how each is named and labelled, its ID tables and
// lists, the tags of its hardware IDs, its enumerator and attribute names, in
// the order every output walks them. "For each bus" is a loop over this
// table, and a value kept per bus is a PerBus, never a pair of fields.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "catalogue/id_tables.h"

struct BusRow {
    DeviceKind kind;
    const char* shownName;  // "PCI": the report's blocks, JSON "bus", the listing's messages
    const char* label;      // "pci": metrics' kind label, JSON fingerprint member, --bus
    // The ID tables and the list they were made from. Pointers: the counts
    // are constants of another translation unit.
    const VendorEntry* vendorTable;
    const int32_t* vendorCount;
    const DeviceEntry* deviceTable;
    const int32_t* deviceCount;
    const char* listVersion;
    const char* listDate;
    // Hardware IDs: "PCI\VEN_8086&DEV_1237" tags vendor and device thus.
    const char* vendorTag;
    const char* deviceTag;
    const char* enumerator;  // the device-setup service's enumerator ("PCI")
    // sysfs: the bus's folder and its identifier attributes.
    const char* sysfsFolder;
    const char* vendorAttribute;
    const char* deviceAttribute;
};

// In sort order: PCI first, then USB.
constexpr size_t BusCount = 2;
extern const BusRow BusTable[BusCount];

// The row of a bus, or null for a value that names none (a kind read from
// outside the program).
const BusRow* FindBus(DeviceKind kind);
inline const BusRow& BusOf(DeviceKind kind) { return BusTable[static_cast<size_t>(kind) == 0 ? 0 : 1]; }

// A value for each bus, indexed by the bus.
template <typename T>
struct PerBus {
    std::array<T, BusCount> items{};

    T& operator[](DeviceKind kind) { return items[static_cast<size_t>(kind)]; }
    const T& operator[](DeviceKind kind) const { return items[static_cast<size_t>(kind)]; }
    // Whether pred holds for every bus's value, or for any.
    template <typename Pred>
    bool All(Pred pred) const
    {
        for (const T& item : items)
            if (!pred(item)) return false;
        return true;
    }
    template <typename Pred>
    bool Any(Pred pred) const
    {
        for (const T& item : items)
            if (pred(item)) return true;
        return false;
    }
};
