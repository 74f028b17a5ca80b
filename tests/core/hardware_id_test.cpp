// Hardware-ID parsing, install state, RecordIds and RecordDevice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "discovery/hardware_id.h"

namespace {

TEST(ParseHexId, Cases)
{
    const struct { const char* text; int32_t value; } cases[] = {
        {"1a2B", 0x1A2B}, {"0x1f", 0x1F}, {"0X1F", 0x1F}, {"", 0}, {"0X", 0}, {"0x", 0},
        {"123456789", 0x23456789}, {"FFFFFFFF", -1}, {"80000000", INT32_MIN}, {"12G4", 0x12},
        {"G123", 0}, {"00x1", 0}, {"0", 0}, {"x1", 0}, {" 1", 0}, {"ffff", 0xFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseHexId(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(ParseHexId(nullptr), 0);
    char text[] = "abc";
    ParseHexId(text);
    EXPECT_STREQ(text, "abc");  // the caller's text is left alone
}

TEST(ParseHardwareId, FixedPositions)
{
    const struct { DeviceKind kind; const char* id; bool matched; int32_t vendor; int32_t device; } cases[] = {
        {DeviceKind::Pci, "pci\\ven_1ab4&dev_0c21&subsys_00000000&rev_01", true, 0x1AB4, 0x0C21},
        {DeviceKind::Usb, "usb\\vid_04b3&pid_310c&rev_0100", true, 0x04B3, 0x310C},
        {DeviceKind::Pci, "usb\\vid_04b3&pid_310c&rev_0100", false, 0, 0},  // tags of the other kind
        {DeviceKind::Usb, "usb\\root_hub30", false, 0, 0},
        {DeviceKind::Pci, "pci\\ven-1ab4+dev-0c21", true, 0x1AB4, 0x0C21},  // separators not examined
        {DeviceKind::Pci, "pci\\ven_1ab4&dev_0c", true, 0x1AB4, 0x0C},      // 19 characters
        {DeviceKind::Pci, "pci\\ven_12g4&dev_0001", true, 0x12, 0x0001},
        {DeviceKind::Pci, "xxxxven_0000&dev_0000", true, 0, 0},
        {DeviceKind::Pci, "pci\\ven_8086&dev_12345678", true, 0x8086, 0x1234},  // only 4 digits read
        {DeviceKind::Pci, "pci\\ven_0x86&dev_0x1f", true, 0x86, 0x1F},         // prefix inside a field
        {static_cast<DeviceKind>(2), "pci\\ven_8086&dev_1237", false, 0, 0},
    };
    for (const auto& c : cases) {
        HardwareIdParse r = ParseHardwareId(c.kind, c.id);
        EXPECT_EQ(r.matched, c.matched) << c.id;
        if (c.matched) {
            EXPECT_EQ(r.vendorId, c.vendor) << c.id;
            EXPECT_EQ(r.deviceId, c.device) << c.id;
        }
    }
}

// Every length from 0 to 21 of a full ID, each in a buffer that ends right
// after the terminator, so a read past the end is caught by the sanitizers.
TEST(ParseHardwareId, EveryShortLength)
{
    const std::string full = "pci\\ven_1ab4&dev_0c21";
    ASSERT_EQ(full.size(), 21u);
    for (size_t length = 0; length <= 21; ++length) {
        std::string cut = full.substr(0, length);
        char* exact = new char[length + 1];
        std::memcpy(exact, cut.c_str(), length + 1);
        HardwareIdParse r = ParseHardwareId(DeviceKind::Pci, exact);
        delete[] exact;
        SCOPED_TRACE(cut);
        if (length < 16) {
            EXPECT_FALSE(r.matched);  // the device tag does not fit
            continue;
        }
        ASSERT_TRUE(r.matched);
        EXPECT_EQ(r.vendorId, 0x1AB4);
        const int32_t devices[] = {0, 0, 0, 0xC, 0xC2, 0xC21};  // lengths 16..21
        EXPECT_EQ(r.deviceId, devices[length - 16]);
    }
    // Shorter vendor fields: the digits that are there.
    EXPECT_EQ(ParseHardwareId(DeviceKind::Pci, "pci\\ven_1ab").matched, false);
}

TEST(IsInstalledState, OnlyTheFirstByteCounts)
{
    const struct { uint8_t bytes[4]; bool installed; } cases[] = {
        {{0, 0, 0, 0}, true}, {{1, 0, 0, 0}, false}, {{2, 0, 0, 0}, false}, {{3, 0, 0, 0}, false},
        {{4, 0, 0, 0}, true}, {{0, 1, 0, 0}, true}, {{0xFF, 0xFF, 0xFF, 0xFF}, true}, {{1, 1, 0, 0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsInstalledState(c.bytes, 4), c.installed) << int(c.bytes[0]);
    EXPECT_TRUE(IsInstalledState(nullptr, 0));
}

class RecordDeviceTest : public ::testing::Test {
protected:
    DeviceRegistry pci{DeviceKind::Pci};
    DeviceRegistry usb{DeviceKind::Usb};
    ScanFingerprints f{};
};

TEST_F(RecordDeviceTest, UpperAndLowerCaseRecordTheSameDevice)
{
    RecordDevice(DeviceKind::Pci, "PCI\\VEN_1AB4&DEV_0C21&SUBSYS_00000000&REV_01", true, pci, f);
    ScanFingerprints once = f;
    RecordDevice(DeviceKind::Pci, "pci\\ven_1ab4&dev_0c21&subsys_00000000&rev_01", false, pci, f);
    EXPECT_EQ(pci.groupCount, 1);
    EXPECT_EQ(pci.deviceCount, 1);
    EXPECT_EQ(pci.firstGroup->vendorId, 0x1AB4u);
    EXPECT_EQ(pci.firstGroup->firstDevice->deviceId, 0x0C21u);
    EXPECT_EQ(pci.firstGroup->firstDevice->installed, 1);
    // Listed twice: one node, but folded twice.
    EXPECT_NE(f.pciVendorAccumulator, once.pciVendorAccumulator);
    EXPECT_NE(f.pciDeviceAccumulator, once.pciDeviceAccumulator);
    EXPECT_EQ(f.usbVendorAccumulator, 0u);
}

TEST_F(RecordDeviceTest, SkipsWhatDoesNotMatchOrHasVendorZero)
{
    const char* skipped[] = {"", "USB\\ROOT_HUB30", "PCI\\VEN_0000&DEV_1234", "USB\\VID_046D&PID_C52B", "P"};
    for (const char* id : skipped) RecordDevice(DeviceKind::Pci, id, true, pci, f);
    RecordDevice(DeviceKind::Pci, nullptr, true, pci, f);
    RecordDevice(static_cast<DeviceKind>(3), "PCI\\VEN_8086&DEV_1237", true, pci, f);
    EXPECT_EQ(pci.groupCount, 0);
    EXPECT_EQ(f.pciVendorAccumulator, 0u);
    EXPECT_EQ(f.pciDeviceAccumulator, 0u);
}

TEST_F(RecordDeviceTest, DeviceZeroIsRecordedAndKindsStayApart)
{
    RecordDevice(DeviceKind::Pci, "PCI\\VEN_8086&DEV_0000", false, pci, f);
    RecordDevice(DeviceKind::Usb, "USB\\VID_046D&PID_C52B&REV_1201", true, usb, f);
    ASSERT_EQ(pci.deviceCount, 1);
    EXPECT_EQ(pci.firstGroup->firstDevice->deviceId, 0u);
    EXPECT_EQ(pci.firstGroup->firstDevice->installed, 0);
    EXPECT_EQ(f.pciDeviceAccumulator, FoldAccumulator(0, 0));
    EXPECT_EQ(f.usbVendorAccumulator, FoldAccumulator(0, 0x046D));
    EXPECT_EQ(f.usbDeviceAccumulator, FoldAccumulator(0, 0xC52B));
    EXPECT_EQ(usb.firstGroup->vendorId, 0x046Du);
}

// RecordDevice is parsing in front of RecordIds: both ways in leave the same
// registry and accumulators for the same devices in the same order.
TEST_F(RecordDeviceTest, RecordIdsMatchesRecordDevice)
{
    const struct { DeviceKind kind; const char* id; uint32_t vendor; uint32_t device; bool installed; } list[] = {
        {DeviceKind::Pci, "PCI\\VEN_8086&DEV_1237&SUBSYS_00000000&REV_02", 0x8086, 0x1237, true},
        {DeviceKind::Pci, "PCI\\VEN_1234&DEV_1111", 0x1234, 0x1111, false},
        {DeviceKind::Pci, "PCI\\VEN_8086&DEV_1237", 0x8086, 0x1237, false},  // again: first state wins
        {DeviceKind::Pci, "PCI\\VEN_0000&DEV_1237", 0x0000, 0x1237, true},   // vendor 0: nothing
        {DeviceKind::Usb, "USB\\VID_046D&PID_C52B&REV_1211", 0x046D, 0xC52B, true},
        {DeviceKind::Usb, "USB\\VID_046D&PID_0000", 0x046D, 0x0000, false},
        {static_cast<DeviceKind>(2), "PCI\\VEN_8086&DEV_1237", 0x8086, 0x1237, true},  // no such kind: nothing
    };
    DeviceRegistry pciIds{DeviceKind::Pci}, usbIds{DeviceKind::Usb};
    ScanFingerprints fromIds{};
    for (const auto& d : list) {
        RecordDevice(d.kind, d.id, d.installed, d.kind == DeviceKind::Usb ? usb : pci, f);
        RecordIds(d.kind, d.vendor, d.device, d.installed, d.kind == DeviceKind::Usb ? usbIds : pciIds, fromIds);
    }
    ComputeFingerprints(f);
    ComputeFingerprints(fromIds);
    EXPECT_EQ(std::memcmp(&f, &fromIds, sizeof f), 0);
    const DeviceRegistry* pairs[][2] = {{&pci, &pciIds}, {&usb, &usbIds}};
    for (const auto& pair : pairs) {
        ASSERT_EQ(pair[0]->groupCount, pair[1]->groupCount);
        ASSERT_EQ(pair[0]->deviceCount, pair[1]->deviceCount);
        for (VendorGroup *a = pair[0]->firstGroup, *b = pair[1]->firstGroup; a && b; a = a->next, b = b->next) {
            EXPECT_EQ(a->vendorId, b->vendorId);
            for (DeviceNode *x = a->firstDevice, *y = b->firstDevice; x || y; x = x->next, y = y->next) {
                ASSERT_TRUE(x && y);
                EXPECT_EQ(x->deviceId, y->deviceId);
                EXPECT_EQ(x->installed, y->installed);
            }
        }
    }
    ASSERT_EQ(pciIds.groupCount, 2);
    EXPECT_EQ(pciIds.firstGroup->firstDevice->installed, 1);  // the second listing did not change it
    EXPECT_EQ(usbIds.deviceCount, 2);
}

}  // namespace
