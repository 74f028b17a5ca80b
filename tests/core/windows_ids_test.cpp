// The device-setup service's IDs, numbers and paths in the record's forms:
// real-shaped IDs as Windows gives them, and hostile ones (wrong digit
// counts, no digits, too many digits, tags inside other parts).
#include <gtest/gtest.h>

#include <string>

#include "discovery/windows_ids.h"

namespace {

constexpr uint32_t None = 0xFFFFFFFFu;  // "nothing" in the tables below

uint32_t Or(const std::optional<uint32_t>& value)
{
    return value ? *value : None;
}

TEST(WindowsIds, PciClass)
{
    const struct { const char* id; uint32_t classCode; } cases[] = {
        {"PCI\\VEN_8086&DEV_A0ED&CC_0C0330", 0x0C0330},
        {"PCI\\VEN_8086&DEV_A0ED&CC_0C03", 0x0C0300},
        {"PCI\\VEN_10DE&CC_030000", 0x030000},
        {"pci\\ven_10de&cc_0300", 0x030000},       // case does not matter
        {"PCI\\CC_0108", 0x010800},
        {"PCI\\VEN_8086&DEV_A0ED&SUBSYS_0A1F1028&REV_20", None},
        {"PCI\\CC_03000", None},                  // five digits
        {"PCI\\CC_0300000", None},                // seven
        {"PCI\\CC_03G0", None},
        {"PCI\\CC_", None},
        {"PCI\\VEN_8086&XCC_0300", None},         // the tag inside another part
        {"PCI\\CC_0300\\3&11583659&0&A0", 0x030000},
        {"", None},
    };
    for (const auto& c : cases) EXPECT_EQ(Or(PciClassFromId(c.id)), c.classCode) << c.id;
}

TEST(WindowsIds, UsbClass)
{
    const struct { const char* id; uint32_t classCode; } cases[] = {
        {"USB\\Class_03&SubClass_01&Prot_02", 0x030102},
        {"USB\\Class_03&SubClass_01", 0x030100},
        {"USB\\Class_03", 0x030000},
        {"USB\\DevClass_00&SubClass_00&Prot_00", 0x000000},
        {"USB\\DevClass_EF&SubClass_02&Prot_01", 0xEF0201},
        {"usb\\class_e0&subclass_01&prot_01", 0xE00101},
        {"USB\\COMPOSITE", None},
        {"USB\\Class_3&SubClass_01&Prot_02", None},     // one digit
        {"USB\\Class_030&SubClass_01", None},
        {"USB\\Class_03&SubClass_1&Prot_02", None},
        {"USB\\Class_03&SubClass_01&Prot_2", None},
        {"USB\\Class_03&Prot_02", 0x030000},             // no subclass: the protocol is not taken alone
        {"USB\\Class_08&SubClass_06&Prot_50", 0x080650},
    };
    for (const auto& c : cases) EXPECT_EQ(Or(UsbClassFromId(c.id)), c.classCode) << c.id;
}

TEST(WindowsIds, SubsystemAndRevision)
{
    const struct { const char* id; uint32_t subVendor, subDevice, pciRevision, usbRevision; } cases[] = {
        {"PCI\\VEN_8086&DEV_A0ED&SUBSYS_0A1F1028&REV_20", 0x1028, 0x0A1F, 0x20, None},
        {"PCI\\VEN_10DE&DEV_1F08&SUBSYS_13AE10DE&REV_A1", 0x10DE, 0x13AE, 0xA1, None},
        {"pci\\ven_10de&dev_1f08&subsys_13ae10de&rev_a1", 0x10DE, 0x13AE, 0xA1, None},
        {"USB\\VID_046D&PID_C52B&REV_1211", None, None, None, 0x1211},
        {"USB\\VID_046D&PID_C52B&REV_1211&MI_00", None, None, None, 0x1211},
        {"PCI\\VEN_8086&DEV_A0ED&SUBSYS_0A1F102&REV_2", None, None, None, None},  // too few digits
        {"PCI\\VEN_8086&SUBSYS_0A1F10280&REV_200", None, None, None, None},       // too many
        {"PCI\\VEN_8086&SUBSYS_FFFFFFFF&REV_FF", 0xFFFF, 0xFFFF, 0xFF, None},
        {"PCI\\VEN_8086&SUBSYS_0A1F1O28&REV_2O", None, None, None, None},         // letter O
        {"PCI\\VEN_8086&DEV_A0ED", None, None, None, None},
    };
    for (const auto& c : cases) {
        const auto subsystem = SubsystemFromId(c.id);
        EXPECT_EQ(subsystem ? subsystem->vendorId : None, c.subVendor) << c.id;
        EXPECT_EQ(subsystem ? subsystem->deviceId : None, c.subDevice) << c.id;
        EXPECT_EQ(Or(RevisionFromId(DeviceKind::Pci, c.id)), c.pciRevision) << c.id;
        EXPECT_EQ(Or(RevisionFromId(DeviceKind::Usb, c.id)), c.usbRevision) << c.id;
    }
}

TEST(WindowsIds, InterfacesAndRootHubs)
{
    EXPECT_TRUE(IsUsbInterfaceId("USB\\VID_046D&PID_C52B&REV_1211&MI_01"));
    EXPECT_TRUE(IsUsbInterfaceId("USB\\VID_046D&PID_C52B&MI_00"));
    EXPECT_FALSE(IsUsbInterfaceId("USB\\VID_046D&PID_C52B&REV_1211"));
    EXPECT_FALSE(IsUsbInterfaceId("USB\\VID_046D&PID_C52B&MI_1"));
    EXPECT_FALSE(IsUsbInterfaceId("USB\\VID_046D&PID_C52B&XMI_01"));

    const struct { const char* id; uint32_t vendor, device, revision; } hubs[] = {
        {"USB\\ROOT_HUB30&VID8086&PID8C31&REV0004", 0x8086, 0x8C31, 0x0004},
        {"USB\\ROOT_HUB20&VID8086&PID1E2D", 0x8086, 0x1E2D, None},
        {"USB\\ROOT_HUB&VID8086&PID3A34&REV0000", 0x8086, 0x3A34, 0},
        {"usb\\root_hub30&vid1022&pid149c&rev0000", 0x1022, 0x149C, 0},
        {"USB\\ROOT_HUB30", None, None, None},
        {"USB\\ROOT_HUB31&VID8086&PID8C31", None, None, None},
        {"USB\\ROOT_HUB30&VID808&PID8C31", None, None, None},
        {"USB\\VID_046D&PID_C52B", None, None, None},
        {"PCI\\ROOT_HUB30&VID8086&PID8C31", None, None, None},
    };
    for (const auto& c : hubs) {
        const auto hub = RootHubFromId(c.id);
        EXPECT_EQ(hub ? hub->vendorId : None, c.vendor) << c.id;
        EXPECT_EQ(hub ? hub->deviceId : None, c.device) << c.id;
        EXPECT_EQ(hub ? Or(hub->revision) : None, c.revision) << c.id;
    }
}

TEST(WindowsIds, PciAddressAndSegment)
{
    const struct { uint32_t segment, bus, address; const char* text; } cases[] = {
        {0, 0, 0x001F0002, "0000:00:1f.2"},
        {0, 3, 0x00000000, "0000:03:00.0"},
        {1, 0xFF, 0x001F0007, "0001:ff:1f.7"},
        {0xFFFF, 0, 0, "ffff:00:00.0"},
        {0, 0x100, 0, nullptr},          // no bus beyond 255
        {0, 0, 0x00200000, nullptr},     // device 32
        {0, 0, 0x00000008, nullptr},     // function 8
        {0, 0, 0xFFFFFFFF, nullptr},
        {0x10000, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        const auto text = PciAddress(c.segment, c.bus, c.address);
        EXPECT_EQ(text.value_or("none"), c.text ? c.text : "none") << c.bus << ' ' << c.address;
    }
    const struct { const char* info; uint32_t segment; } infos[] = {
        {"PCI segment 1 bus 2, device 3, function 4", 1},
        {"PCI Segment 12 bus 2, device 3, function 4", 12},
        {"PCI bus 1, device 2, function 3", None},
        {"PCI-Bus 1, Gerät 2, Funktion 3", None},
        {"PCI segment 65536 bus 2", None},
        {"PCI segment 4294967297 bus 2", None},
        {"PCI segment bus 2", None},
        {"", None},
    };
    for (const auto& c : infos) EXPECT_EQ(Or(PciSegmentFromLocationInfo(c.info)), c.segment) << c.info;
}

TEST(WindowsIds, UsbPortPaths)
{
    const struct { const char* path; const char* controller; const char* portPath; } cases[] = {
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)", "PCIROOT(0)#PCI(1400)", "0000:00:14.0-2.1"},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(11)", "PCIROOT(0)#PCI(1400)", "0000:00:14.0-11"},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)", "PCIROOT(0)#PCI(1400)", "usb@0000:00:14.0"},
        {"PCIROOT(0)#PCI(0801)#PCI(0003)#USBROOT(1)#USB(4)", "PCIROOT(0)#PCI(0801)#PCI(0003)", "0000:00:14.0/1-4"},
        {"pciroot(0)#pci(1400)#usbroot(0)#usb(3)", "pciroot(0)#pci(1400)", "0000:00:14.0-3"},
        {"PCIROOT(0)#PCI(1400)#USB(2)", nullptr, nullptr},           // no root hub
        {"USBROOT(0)#USB(2)", nullptr, nullptr},                      // no controller
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(0)", nullptr, nullptr},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(256)", nullptr, nullptr},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB()", nullptr, nullptr},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2", nullptr, nullptr},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#", nullptr, nullptr},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USBMI(2)", nullptr, nullptr},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(1)#USB(1)#USB(1)#USB(1)#USB(1)#USB(1)",
         "PCIROOT(0)#PCI(1400)", "0000:00:14.0-1.1.1.1.1.1.1"},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(1)#USB(1)#USB(1)#USB(1)#USB(1)#USB(1)#USB(1)", nullptr,
         nullptr},  // eight tiers
    };
    for (const auto& c : cases) {
        const auto location = ParseUsbLocationPath(c.path);
        ASSERT_EQ(location.has_value(), c.controller != nullptr) << c.path;
        if (!location) continue;
        EXPECT_EQ(location->controller, c.controller) << c.path;
        EXPECT_EQ(UsbPortPath("0000:00:14.0", *location), c.portPath) << c.path;
    }
    // A controller that is not listed keeps its location path: still one
    // place for one port.
    EXPECT_EQ(UsbPortPath("PCIROOT(0)#PCI(1400)", *ParseUsbLocationPath("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)")),
              "PCIROOT(0)#PCI(1400)-2");
    EXPECT_EQ(UsbPortPath("0000:00:14.0", *ParseUsbLocationPath("ACPI(_SB_)#PCIROOT(0)#USBROOT(1)")), "usb1@0000:00:14.0");
}

TEST(WindowsIds, SerialFromInstanceId)
{
    const struct { const char* id; const char* serial; } cases[] = {
        {"USB\\VID_0781&PID_5581\\4C530001131102115464", "4C530001131102115464"},
        {"USB\\VID_058F&PID_6387\\6&2B4F4D84&0&3", nullptr},   // no unique serial: made up, with '&'
        {"USB\\VID_046D&PID_C52B&MI_00\\7&1A2B3C4D&0&0000", nullptr},
        {"USB\\VID_0781&PID_5581\\", nullptr},
        {"USB\\VID_0781&PID_5581", nullptr},
        {"no backslash", nullptr},
        {"USB\\VID_0781&PID_5581\\AB\x1b]0;x\x07", nullptr},  // control characters
    };
    for (const auto& c : cases) {
        const auto serial = SerialFromInstanceId(c.id);
        EXPECT_EQ(serial.value_or("none"), c.serial ? c.serial : "none") << c.id;
    }
    EXPECT_FALSE(SerialFromInstanceId("USB\\VID_0781&PID_5581\\" + std::string(127, 'A')));
    EXPECT_EQ(SerialFromInstanceId("USB\\VID_0781&PID_5581\\" + std::string(126, 'A')).value_or(""),
              std::string(126, 'A'));
}

TEST(WindowsIds, DriverDates)
{
    const struct { uint64_t ticks; const char* date; } cases[] = {
        {0, "1601-01-01"},
        {116444736000000000ull, "1970-01-01"},
        {133266816000000000ull, "2023-04-23"},
        {133266816000000000ull + 863999999999ull, "2023-04-23"},  // the last tick of the day
        {125911584000000000ull, "2000-01-01"},
        {125916768000000000ull, "2000-01-07"},
        {126478368000000000ull, "2001-10-18"},
        {2650467743999999999ull, "9999-12-31"},
        {2650467744000000000ull, nullptr},
        {~0ull, nullptr},
    };
    for (const auto& c : cases) {
        const auto date = IsoDateFromFileTime(c.ticks);
        EXPECT_EQ(date.value_or("none"), c.date ? c.date : "none") << c.ticks;
    }
}

TEST(WindowsIds, MultiStrings)
{
    const char list[] = "USB\\Class_03&SubClass_01&Prot_02\0USB\\Class_03&SubClass_01\0USB\\Class_03\0\0";
    const auto strings = SplitMultiString(list, sizeof list - 1);
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_EQ(strings[2], "USB\\Class_03");
    // A last string cut off without its NUL counts; nothing past the size.
    const char cut[] = {'A', '\0', 'B', 'C', 'D'};
    const auto cutStrings = SplitMultiString(cut, 4);
    ASSERT_EQ(cutStrings.size(), 2u);
    EXPECT_EQ(cutStrings[1], "BC");
    EXPECT_TRUE(SplitMultiString(nullptr, 10).empty());
    EXPECT_EQ(SplitMultiString("A\0B\0C\0", 6, 2).size(), 2u);
}

}  // namespace
