// DeviceRegistry: order of first appearance, de-duplication, clearing, the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/device_registry.h"
#include "tests/common/id_lists.h"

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
    EXPECT_STREQ(r.firstGroup->name, ExpectedVendorName(DeviceKind::Pci, 0x0010).c_str());
    EXPECT_STREQ(r.firstGroup->firstDevice->name, ExpectedDeviceName(DeviceKind::Pci, 0x0010, 0x8139).c_str());
    EXPECT_STREQ(r.lastGroup->name, ExpectedVendorName(DeviceKind::Pci, 0x0002).c_str());
    EXPECT_STREQ(r.lastGroup->firstDevice->name, ExpectedDeviceName(DeviceKind::Pci, 0x0002, 0x1234).c_str());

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

// Thousands of vendors and devices against a plain model of the rules (order
// of first appearance, first installed flag wins), with identifiers chosen to
// collide in any hash of their low bits and values beyond 16 bits; a refill
// after Clear must not see the old entries.
TEST(Registry, ManyVendorsAgreeWithAPlainModel)
{
    struct Device {
        uint32_t id;
        bool installed;
    };
    std::vector<std::pair<uint32_t, std::vector<Device>>> model;
    auto record = [&](uint32_t v, uint32_t d, bool installed) {
        auto group = std::find_if(model.begin(), model.end(), [&](const auto& g) { return g.first == v; });
        if (group == model.end()) group = model.insert(model.end(), {v, {}});
        for (const Device& known : group->second)
            if (known.id == d) return;
        group->second.push_back({d, installed});
    };
    DeviceRegistry r(DeviceKind::Usb);
    for (int round = 0; round < 2; ++round) {
        model.clear();
        r.Clear();
        std::mt19937 random(uint32_t(round) + 1u);  // a fixed start: the same adds every run
        for (int i = 0; i < 20000; ++i) {
            const uint32_t bits = uint32_t(random());
            const uint32_t v = (bits >> 8) % 3000 * 0x10000u + (round ? 0xFFFFu : 0u);
            const uint32_t d = (bits >> 4) % 7 * 0x100000u + i % 5;
            const bool installed = (bits >> 20) % 2 == 0;
            record(v, d, installed);
            r.AddDevice(v, d, installed);
        }
        ASSERT_EQ(size_t(r.groupCount), model.size());
        std::string expected, got;
        int devices = 0;
        for (const auto& g : model) {
            expected += std::to_string(g.first) + ":";
            for (const Device& d : g.second) expected += " " + std::to_string(d.id) + (d.installed ? "+" : "-");
            expected += "|";
            devices += int(g.second.size());
            const VendorGroup* found = r.FindGroup(g.first);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->vendorId, g.first);
        }
        WalkRegistry(
            r, [&](const VendorGroup& g) { got += (got.empty() ? "" : "|") + std::to_string(g.vendorId) + ":"; },
            [&](const VendorGroup&, const DeviceNode& n) {
                got += " " + std::to_string(n.deviceId) + (n.installed ? "+" : "-");
            });
        EXPECT_EQ(got + "|", expected);
        EXPECT_EQ(r.deviceCount, devices);
        EXPECT_EQ(r.FindGroup(round ? 0u : 0xFFFFu), nullptr);  // the other round's vendors are gone
        Dump(r);  // the list's own invariants
    }
}

TEST(Registry, WalkVisitsGroupsThenTheirDevicesInOrderFound)
{
    DeviceRegistry r(DeviceKind::Pci);
    r.AddDevice(0x10DE, 0x0001, true);
    r.AddVendor(0x1234);  // a group without devices is visited too
    r.AddDevice(0x8086, 0x0002, false);
    r.AddDevice(0x10DE, 0x0003, true);
    std::vector<std::string> visits;
    WalkRegistry(
        r, [&](const VendorGroup& g) { visits.push_back("vendor " + std::to_string(g.vendorId)); },
        [&](const VendorGroup& g, const DeviceNode& n) {
            visits.push_back(std::to_string(g.vendorId) + "/" + std::to_string(n.deviceId));
        });
    EXPECT_EQ(visits, (std::vector<std::string>{"vendor 4318", "4318/1", "4318/3", "vendor 4660", "vendor 32902",
                                                "32902/2"}));
    DeviceRegistry empty(DeviceKind::Usb);
    WalkRegistry(empty, [&](const VendorGroup&) { ADD_FAILURE(); }, [&](const VendorGroup&, const DeviceNode&) { ADD_FAILURE(); });
}

}  // namespace
