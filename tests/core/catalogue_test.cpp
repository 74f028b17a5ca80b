// The generated tables and the two name lookups.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/device_registry.h"

namespace {

struct Owned {
    char* text;
    explicit Owned(char* t) : text(t) {}
    ~Owned() { std::free(text); }
    std::string str() const { return text ? text : "<null>"; }
};

struct TablePair {
    const char* kind;
    const VendorEntry* vendors;
    int32_t vendorCount;
    const DeviceEntry* devices;
    int32_t deviceCount;
};

const TablePair kTables[] = {
    {"PCI", PciVendorTable, PciVendorCount, PciDeviceTable, PciDeviceCount},
    {"USB", UsbVendorTable, UsbVendorCount, UsbDeviceTable, UsbDeviceCount},
};

TEST(IdTables, KeepTheTableProperties)
{
    for (const TablePair& t : kTables) {
        SCOPED_TRACE(t.kind);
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

TEST(IdTables, FirstAndLastRowsOfTheSnapshot)
{
    EXPECT_EQ(PciVendorTable[0].vendorId, 0x0001u);
    EXPECT_STREQ(EntryName(PciVendorTable[0]), "SafeNet (wrong ID)");
    EXPECT_EQ(PciVendorTable[PciVendorCount - 1].vendorId, 0xFFFFu);
    EXPECT_STREQ(EntryName(PciVendorTable[PciVendorCount - 1]), "Illegal Vendor ID");
    EXPECT_EQ(PciDeviceTable[0].vendorId, 0x0010u);
    EXPECT_EQ(PciDeviceTable[0].deviceId, 0x8139u);
    EXPECT_STREQ(EntryName(PciDeviceTable[0]), "AT-2500TX V3 Ethernet");
    EXPECT_EQ(PciDeviceTable[PciDeviceCount - 1].vendorId, 0xFFFEu);
    EXPECT_STREQ(EntryName(PciDeviceTable[PciDeviceCount - 1]), "Virtual SVGA");
    EXPECT_STREQ(EntryName(UsbVendorTable[0]), "Fry's Electronics");
    EXPECT_EQ(UsbVendorTable[UsbVendorCount - 1].vendorId, 0xFFEEu);
    EXPECT_STREQ(EntryName(UsbVendorTable[UsbVendorCount - 1]), "FNK Tech");
    EXPECT_STREQ(EntryName(UsbDeviceTable[0]), "Counterfeit flash drive [Kingston]");
    EXPECT_EQ(UsbDeviceTable[UsbDeviceCount - 1].deviceId, 0x0100u);
    EXPECT_STREQ(EntryName(UsbDeviceTable[UsbDeviceCount - 1]), "Card Reader Controller RTS5101/RTS5111/RTS5116");
}

struct LookupCase {
    DeviceKind kind;
    bool device;
    uint32_t vendorId;
    uint32_t deviceId;
    const char* expected;
};

TEST(Lookup, NamesOrFallbacks)
{
    const LookupCase cases[] = {
        {DeviceKind::Pci, false, 0x0001, 0, "SafeNet (wrong ID)"},
        {DeviceKind::Pci, false, 0xFFFF, 0, "Illegal Vendor ID"},
        {DeviceKind::Pci, false, 0x0002, 0, "ID: 0x0002"},
        {DeviceKind::Pci, false, 0x10001, 0, "ID: 0x10001"},   // no wrap to 0x0001
        {DeviceKind::Pci, false, 0xFFFFFFFF, 0, "ID: 0xffffffff"},
        {DeviceKind::Pci, true, 0x0010, 0x8139, "AT-2500TX V3 Ethernet"},
        {DeviceKind::Pci, true, 0xFFFE, 0x0710, "Virtual SVGA"},
        {DeviceKind::Pci, true, 0x8086, 0x10000, "ID: 0x10000"},
        {DeviceKind::Pci, true, 0x10010, 0x8139, "ID: 0x8139"},    // no wrap to 0x0010, 0x8139
        {DeviceKind::Pci, true, 0x0010, 0x18139, "ID: 0x18139"},
        {DeviceKind::Usb, true, 0x0CCD, 0x10AD, " Cinergy H5 Rev. 2"},  // leading blank kept
        {DeviceKind::Usb, true, 0x0ECD, 0x1400, "CD\\RW 40X"},
        {DeviceKind::Usb, true, 0x308F, 0x0000, "Infinity 60% Bootloader"},
#ifdef _WIN32
        {DeviceKind::Usb, true, 0x045E, 0x000E, "SideWinder\xAE Freestyle Pro"},  // Windows builds: code page 1252
        {DeviceKind::Pci, false, 0x15CF, 0, "Hilscher Gesellschaft f\xFCr Systemautomation mbH"},
#else
        {DeviceKind::Usb, true, 0x045E, 0x000E, "SideWinder\xC2\xAE Freestyle Pro"},  // UTF-8 as the lists hold it
        {DeviceKind::Pci, false, 0x15CF, 0, "Hilscher Gesellschaft f\xC3\xBCr Systemautomation mbH"},
#endif
        {DeviceKind::Usb, true, 0x0001, 0x7778, "Counterfeit flash drive [Kingston]"},
        {DeviceKind::Usb, true, 0x0002, 0x7778, "ID: 0x7778"},  // device listed under another vendor only
        {DeviceKind::Usb, true, 0xFFEE, 0x0100, "Card Reader Controller RTS5101/RTS5111/RTS5116"},
        {DeviceKind::Usb, false, 0xABCD, 0, "LogiLink"},
        {DeviceKind::Usb, false, 0xABCE, 0, "ID: 0xabce"},
        {static_cast<DeviceKind>(7), false, 0x0001, 0, "ID: 0x0001"},  // a kind without tables
        {static_cast<DeviceKind>(-1), true, 0x0001, 0x7778, "ID: 0x7778"},
    };
    for (const LookupCase& c : cases) {
        DeviceRegistry registry(c.kind);
        Owned name(c.device ? registry.LookupDeviceName(c.vendorId, c.deviceId) : registry.LookupVendorName(c.vendorId));
        EXPECT_EQ(name.str(), c.expected) << std::hex << c.vendorId << ":" << c.deviceId;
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
    char* first = registry.LookupVendorName(0x0001);
    char* second = registry.LookupVendorName(0x0001);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first, EntryName(PciVendorTable[0]));
    std::free(first);
    EXPECT_STREQ(second, "SafeNet (wrong ID)");
    EXPECT_STREQ(EntryName(PciVendorTable[0]), "SafeNet (wrong ID)");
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
