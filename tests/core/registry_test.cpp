// DeviceRegistry: order of first appearance, de-duplication, clearing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/device_registry.h"

namespace {

// "vvvv:dddd+" per node ('-' when not installed), groups separated by " | ".
std::string Dump(const DeviceRegistry& r)
{
    std::string out;
    int groups = 0, nodes = 0;
    for (const VendorGroup* g = r.firstGroup; g; g = g->next) {
        ++groups;
        char head[16];
        std::snprintf(head, sizeof head, "%s%04x:", out.empty() ? "" : " | ", g->vendorId);
        out += head;
        const DeviceNode* last = nullptr;
        for (const DeviceNode* n = g->firstDevice; n; n = n->next) {
            ++nodes;
            char item[16];
            std::snprintf(item, sizeof item, " %04x%c", n->deviceId, n->installed ? '+' : '-');
            out += item;
            last = n;
        }
        EXPECT_EQ(g->lastDevice, last);
        if (!g->next) {
            EXPECT_EQ(r.lastGroup, g);
        }
    }
    EXPECT_EQ(groups, r.groupCount);
    EXPECT_EQ(nodes, r.deviceCount);
    EXPECT_EQ(r.firstGroup == nullptr, r.lastGroup == nullptr);
    return out;
}

TEST(Registry, ConstructionBindsTheKindsTables)
{
    DeviceRegistry pci(DeviceKind::Pci), usb(DeviceKind::Usb), other(static_cast<DeviceKind>(2));
    EXPECT_EQ(pci.vendorTable, PciVendorTable);
    EXPECT_EQ(pci.vendorTableSize, PciVendorCount);
    EXPECT_EQ(pci.deviceTableSize, PciDeviceCount);
    EXPECT_EQ(usb.deviceTable, UsbDeviceTable);
    EXPECT_EQ(usb.vendorTableSize, UsbVendorCount);
    EXPECT_EQ(usb.kind, 1);
    EXPECT_EQ(other.vendorTable, nullptr);
    EXPECT_EQ(other.vendorTableSize, 0);
    EXPECT_EQ(other.deviceTableSize, 0);
    EXPECT_EQ(other.kind, 2);
    EXPECT_EQ(pci.groupCount, 0);
    EXPECT_EQ(Dump(pci), "");
    EXPECT_EQ(pci.FindGroup(0x8086), nullptr);
}

TEST(Registry, KeepsOrderOfFirstAppearanceAndTheFirstInstalledFlag)
{
    DeviceRegistry r(DeviceKind::Pci);
    r.AddDevice(0x10DE, 0x0001, true);
    r.AddDevice(0x8086, 0x0002, false);
    r.AddDevice(0x10DE, 0x0003, true);
    r.AddDevice(0x8086, 0x0002, true);   // duplicate: nothing changes
    r.AddDevice(0x8086, 0x0001, true);   // same device id under another vendor
    r.AddDevice(0x10DE, 0x0000, false);
    EXPECT_EQ(Dump(r), "10de: 0001+ 0003+ 0000- | 8086: 0002- 0001+");
    EXPECT_EQ(r.deviceCount, 5);
    ASSERT_NE(r.FindGroup(0x8086), nullptr);
    EXPECT_EQ(r.FindGroup(0x8086), r.firstGroup->next);
    EXPECT_EQ(r.FindGroup(0x18086), nullptr);
}

TEST(Registry, NamesFromTheTablesOrFallback)
{
    DeviceRegistry r(DeviceKind::Pci);
    r.AddDevice(0x0010, 0x8139, true);
    r.AddDevice(0x0002, 0x1234, true);
    EXPECT_STREQ(r.firstGroup->name, "Allied Telesis, Inc (Wrong ID)");
    EXPECT_STREQ(r.firstGroup->firstDevice->name, "AT-2500TX V3 Ethernet");
    EXPECT_STREQ(r.lastGroup->name, "ID: 0x0002");
    EXPECT_STREQ(r.lastGroup->firstDevice->name, "ID: 0x1234");

    DeviceRegistry none(static_cast<DeviceKind>(5));
    none.AddDevice(0x0010, 0x8139, true);
    EXPECT_STREQ(none.firstGroup->name, "ID: 0x0010");
    EXPECT_STREQ(none.firstGroup->firstDevice->name, "ID: 0x8139");
}

TEST(Registry, AddVendorAloneMakesAnEmptyGroupOnce)
{
    DeviceRegistry r(DeviceKind::Usb);
    r.AddVendor(0x046D);
    r.AddVendor(0x046D);
    EXPECT_EQ(r.groupCount, 1);
    EXPECT_EQ(r.firstGroup->firstDevice, nullptr);
    EXPECT_EQ(r.firstGroup->lastDevice, nullptr);
    r.AddDevice(0x046D, 0xC52B, true);
    EXPECT_EQ(Dump(r), "046d: c52b+");
}

TEST(Registry, ClearForgetsEverythingAndCanBeRefilled)
{
    DeviceRegistry r(DeviceKind::Pci);
    for (uint32_t v = 1; v <= 50; ++v)
        for (uint32_t d = 0; d < 20; ++d) r.AddDevice(v, d, d % 3 != 0);
    EXPECT_EQ(r.groupCount, 50);
    EXPECT_EQ(r.deviceCount, 1000);
    r.Clear();
    EXPECT_EQ(Dump(r), "");
    EXPECT_EQ(r.FindGroup(1), nullptr);
    EXPECT_EQ(r.vendorTable, PciVendorTable);  // tables survive Clear
    r.AddDevice(0x8086, 0x1237, true);
    EXPECT_EQ(Dump(r), "8086: 1237+");
    r.Clear();
    r.Clear();  // twice is harmless
    EXPECT_EQ(r.groupCount, 0);
}

}  // namespace
