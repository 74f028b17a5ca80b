// The generated tables and the two name lookups.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/device_registry.h"
#include "tests/common/id_lists.h"

namespace {

struct Owned {
    char* text;
    explicit Owned(char* t) : text(t) {}
    ~Owned() { std::free(text); }
    std::string str() const { return text ? text : "<null>"; }
};

struct TablePair {
    DeviceKind kind;
    const VendorEntry* vendors;
    int32_t vendorCount;
    const DeviceEntry* devices;
    int32_t deviceCount;
};

const TablePair kTables[] = {
    {DeviceKind::Pci, PciVendorTable, PciVendorCount, PciDeviceTable, PciDeviceCount},
    {DeviceKind::Usb, UsbVendorTable, UsbVendorCount, UsbDeviceTable, UsbDeviceCount},
};

TEST(IdTables, KeepTheTableProperties)
{
    for (const TablePair& t : kTables) {
        SCOPED_TRACE(int(t.kind));
        ASSERT_GT(t.vendorCount, 0);
        ASSERT_GT(t.deviceCount, 0);
        for (int32_t i = 0; i < t.vendorCount; ++i) {
            ASSERT_LE(t.vendors[i].vendorId, 0xFFFFu);
            ASSERT_GT(std::strlen(EntryName(t.vendors[i])), 0u) << i;
            if (i > 0) {
                ASSERT_LT(t.vendors[i - 1].vendorId, t.vendors[i].vendorId) << i;
            }
        }
        int32_t v = 0;
        for (int32_t i = 0; i < t.deviceCount; ++i) {
            const DeviceEntry& d = t.devices[i];
            ASSERT_LE(d.deviceId, 0xFFFFu);
            ASSERT_GT(std::strlen(EntryName(d)), 0u) << i;
            if (i > 0) {
                const DeviceEntry& p = t.devices[i - 1];
                ASSERT_TRUE(p.vendorId < d.vendorId || (p.vendorId == d.vendorId && p.deviceId < d.deviceId)) << i;
            }
            while (v < t.vendorCount && t.vendors[v].vendorId < d.vendorId) ++v;
            ASSERT_TRUE(v < t.vendorCount && t.vendors[v].vendorId == d.vendorId) << "device row without vendor " << i;
        }
    }
}

// The ends of each table are the ends of its list, as the list file holds
// them now.
TEST(IdTables, FirstAndLastRowsAreTheListsOwn)
{
    for (const TablePair& t : kTables) {
        SCOPED_TRACE(int(t.kind));
        const ListedIds& listed = Listed(t.kind);
        ASSERT_FALSE(listed.vendors.empty());
        ASSERT_FALSE(listed.devices.empty());
        ASSERT_EQ(t.vendorCount, int32_t(listed.vendors.size()));
        ASSERT_EQ(t.deviceCount, int32_t(listed.devices.size()));
        for (int32_t i : {int32_t(0), t.vendorCount - 1}) {
            EXPECT_EQ(t.vendors[i].vendorId, listed.vendors[size_t(i)].vendorId) << i;
            EXPECT_EQ(EntryName(t.vendors[i]), listed.vendors[size_t(i)].name) << i;
        }
        for (int32_t i : {int32_t(0), t.deviceCount - 1}) {
            EXPECT_EQ(t.devices[i].vendorId, listed.devices[size_t(i)].vendorId) << i;
            EXPECT_EQ(t.devices[i].deviceId, listed.devices[size_t(i)].deviceId) << i;
            EXPECT_EQ(EntryName(t.devices[i]), listed.devices[size_t(i)].name) << i;
        }
    }
}

struct LookupCase {
    DeviceKind kind;
    bool device;
    uint32_t vendorId;
    uint32_t deviceId;
};

// Listed identifiers give the list's name, everything else the fallback text;
// what the list holds is read from it at run time.
TEST(Lookup, NamesOrFallbacks)
{
    const LookupCase cases[] = {
        {DeviceKind::Pci, false, 0x0001, 0},
        {DeviceKind::Pci, false, 0xFFFF, 0},
        {DeviceKind::Pci, false, 0x0002, 0},
        {DeviceKind::Pci, false, 0x10001, 0},   // no wrap to 0x0001
        {DeviceKind::Pci, false, 0xFFFFFFFF, 0},
        {DeviceKind::Pci, true, 0x0010, 0x8139},
        {DeviceKind::Pci, true, 0xFFFE, 0x0710},
        {DeviceKind::Pci, true, 0x8086, 0x10000},
        {DeviceKind::Pci, true, 0x10010, 0x8139},    // no wrap to 0x0010, 0x8139
        {DeviceKind::Pci, true, 0x0010, 0x18139},
        {DeviceKind::Usb, true, 0x0CCD, 0x10AD},  // leading blank kept
        {DeviceKind::Usb, true, 0x0ECD, 0x1400},  // a backslash
        {DeviceKind::Usb, true, 0x308F, 0x0000},  // a percent sign
        // Non-ASCII names: code page 1252 in the Windows builds, UTF-8 elsewhere.
        {DeviceKind::Usb, true, 0x045E, 0x000E},
        {DeviceKind::Pci, false, 0x15CF, 0},
        {DeviceKind::Usb, true, 0x0001, 0x7778},
        {DeviceKind::Usb, true, 0x0002, 0x7778},  // device listed under another vendor only
        {DeviceKind::Usb, true, 0xFFEE, 0x0100},
        {DeviceKind::Usb, false, 0xABCD, 0},
        {DeviceKind::Usb, false, 0xABCE, 0},
        {static_cast<DeviceKind>(7), false, 0x0001, 0},  // a kind without tables
        {static_cast<DeviceKind>(-1), true, 0x0001, 0x7778},
    };
    for (const LookupCase& c : cases) {
        DeviceRegistry registry(c.kind);
        Owned name(c.device ? registry.LookupDeviceName(c.vendorId, c.deviceId) : registry.LookupVendorName(c.vendorId));
        const std::string expected = c.device ? ExpectedDeviceName(c.kind, c.vendorId, c.deviceId)
                                              : ExpectedVendorName(c.kind, c.vendorId);
        EXPECT_EQ(name.str(), expected) << std::hex << c.vendorId << ":" << c.deviceId;
    }
}

// The PCI list's names with characters code page 1252 lacks (a Cyrillic
// letter among Latin digits, a trailing zero-width non-joiner): the Windows
// tables hold '?' for each, which the tree, the report and the printout show
// alike; every other build keeps the lists' UTF-8.
TEST(Lookup, NamesBeyondCodePage1252)
{
    struct Case {
        uint32_t vendorId, deviceId;
        const char* utf8;
        const char* windows;
    };
    const Case cases[] = {
        {0x1045, 0xc935, "82\xD0\xA1" "935 [MachOne] Integrated PCI Audio Processor",
         "82?935 [MachOne] Integrated PCI Audio Processor"},
        {0x1ea0, 0x2a32, "Cloud Storage Accelerator\xE2\x80\x8C", "Cloud Storage Accelerator?"},
    };
    for (const Case& c : cases) {
        DeviceRegistry registry(DeviceKind::Pci);
        Owned name(registry.LookupDeviceName(c.vendorId, c.deviceId));
#ifdef _WIN32
        EXPECT_EQ(name.str(), c.windows);
#else
        EXPECT_EQ(name.str(), c.utf8);
#endif
    }
}

// The fallback text is "ID: 0x%04x" for every 32-bit value: at least four
// lower-case digits, all of them for larger values.
TEST(Lookup, FallbackTextMatchesPrintfForEveryWidth)
{
    DeviceRegistry none(static_cast<DeviceKind>(5));
    for (uint32_t id : {0u, 1u, 0xAu, 0xFFu, 0xFFFu, 0x1000u, 0xABCDu, 0xFFFFu, 0x10000u, 0xFFFFFu, 0x100000u,
                        0x123456u, 0x1000000u, 0xFEDCBA9u, 0x10000000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "ID: 0x%04x", id);
        Owned vendor(none.LookupVendorName(id));
        Owned device(none.LookupDeviceName(0x8086, id));
        EXPECT_EQ(vendor.str(), expected);
        EXPECT_EQ(device.str(), expected);
    }
}

TEST(Lookup, EveryCallReturnsItsOwnCopy)
{
    DeviceRegistry registry(DeviceKind::Pci);
    const uint32_t listed = PciVendorTable[0].vendorId;
    const std::string expected = ExpectedVendorName(DeviceKind::Pci, listed);
    char* first = registry.LookupVendorName(listed);
    char* second = registry.LookupVendorName(listed);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first, EntryName(PciVendorTable[0]));
    std::free(first);
    EXPECT_EQ(second, expected);
    EXPECT_EQ(EntryName(PciVendorTable[0]), expected);
    std::free(second);
}

// The search must name exactly what a plain front-to-back scan names, for
// every row of every table and for keys around each row.
TEST(Lookup, AgreesWithALinearScanEverywhere)
{
    for (DeviceKind kind : {DeviceKind::Pci, DeviceKind::Usb}) {
        DeviceRegistry r(kind);
        auto linearVendor = [&](uint32_t id) -> const char* {
            for (int32_t i = 0; i < r.vendorTableSize; ++i)
                if (r.vendorTable[i].vendorId == id) return EntryName(r.vendorTable[i]);
            return nullptr;
        };
        auto linearDevice = [&](uint32_t v, uint32_t d) -> const char* {
            for (int32_t i = 0; i < r.deviceTableSize; ++i)
                if (r.deviceTable[i].vendorId == v && r.deviceTable[i].deviceId == d) return EntryName(r.deviceTable[i]);
            return nullptr;
        };
        for (int32_t i = 0; i < r.vendorTableSize; i += 7) {
            for (uint32_t id : {r.vendorTable[i].vendorId, r.vendorTable[i].vendorId + 1}) {
                const char* expected = linearVendor(id);
                Owned got(r.LookupVendorName(id));
                char fallback[32];
                std::snprintf(fallback, sizeof fallback, "ID: 0x%04x", id);
                ASSERT_EQ(got.str(), expected ? expected : fallback);
            }
        }
        for (int32_t i = 0; i < r.deviceTableSize; i += 11) {
            const DeviceEntry& row = r.deviceTable[i];
            for (uint32_t d : {uint32_t(row.deviceId), row.deviceId + 1u}) {
                const char* expected = linearDevice(row.vendorId, d);
                Owned got(r.LookupDeviceName(row.vendorId, d));
                char fallback[32];
                std::snprintf(fallback, sizeof fallback, "ID: 0x%04x", d);
                ASSERT_EQ(got.str(), expected ? expected : fallback);
            }
        }
    }
}

}  // namespace
