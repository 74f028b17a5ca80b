// The sysfs platform layer over made-up trees.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

#include "discovery/linux/sysfs_devices.h"
#include "sys_tree.h"

namespace {

// "vvvv:dddd" of a device whose identifiers were read, "" otherwise.
std::string IdPair(const SysfsDevice& d)
{
    if (!d.readable) return "";
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", unsigned(d.vendorId), unsigned(d.deviceId));
    return text;
}

std::vector<std::string> Ids(const std::vector<SysfsDevice>& devices)
{
    std::vector<std::string> out;
    for (const SysfsDevice& d : devices) out.push_back(d.name + " " + IdPair(d) + (d.installed ? "" : " unbound"));
    return out;
}

TEST(Sysfs, BothBusesIdentifiersInSortedOrder)
{
    SysTree tree;
    tree.Pci("0000:00:1f.2", "0x8086", "0x2922", true, "0x1af4", "0x1100", "0x02");
    tree.Pci("0000:00:02.0", "0x1234", "0x1111", false, "0x1af4", "0x1100", "0x02");
    tree.Pci("0000:00:00.0", "0x8086", "0x29c0", true, "0x0000", "0x0000", "0x00");
    tree.Usb("2-1.4", "046d", "c52b", "1211");
    tree.Usb("1-1", "0627", "0001", "0000", false);
    tree.Usb("usb1", "1d6b", "0002", "0515");  // root hub
    tree.MakeFolder("bus/usb/devices/1-1:1.0");  // interface
    tree.Write("bus/usb/devices/1-1:1.0/bInterfaceClass", "03\n");

    std::vector<SysfsDevice> devices;
    std::string error;
    ASSERT_TRUE(ListSysfsDevices(tree.root, DeviceKind::Pci, devices, error)) << error;
    EXPECT_EQ(Ids(devices), (std::vector<std::string>{
                                "0000:00:00.0 8086:29c0",
                                "0000:00:02.0 1234:1111 unbound",
                                "0000:00:1f.2 8086:2922",
                            }));
    ASSERT_TRUE(ListSysfsDevices(tree.root, DeviceKind::Usb, devices, error)) << error;
    EXPECT_EQ(Ids(devices), (std::vector<std::string>{
                                "1-1 0627:0001 unbound",
                                "2-1.4 046d:c52b",
                            }));

    DeviceRegistry pci(DeviceKind::Pci), usb(DeviceKind::Usb);
    ScanFingerprints prints{};
    ASSERT_TRUE(ScanSysfs(tree.root, pci, usb, prints, error)) << error;
    ASSERT_EQ(pci.groupCount, 2);
    EXPECT_EQ(pci.firstGroup->vendorId, 0x8086u);
    EXPECT_EQ(pci.firstGroup->firstDevice->deviceId, 0x29c0u);
    EXPECT_EQ(pci.firstGroup->lastDevice->deviceId, 0x2922u);
    EXPECT_EQ(pci.lastGroup->vendorId, 0x1234u);
    EXPECT_FALSE(pci.lastGroup->firstDevice->installed);
    ASSERT_EQ(usb.groupCount, 2);
    EXPECT_EQ(usb.firstGroup->vendorId, 0x0627u);
    EXPECT_STREQ(usb.lastGroup->name, "Logitech, Inc.");
    EXPECT_EQ(usb.deviceCount, 2);
    EXPECT_NE(prints.usbFingerprint, 0x00100006u);  // not the empty bus's value
}

TEST(Sysfs, KnownFingerprintsAndNoUsbBus)
{
    // One PCI device 8086:1237, no USB bus at all: the worked values of the
    // fingerprint rules.
    SysTree tree;
    tree.Pci("0000:00:00.0", "0x8086", "0x1237");
    DeviceRegistry pci(DeviceKind::Pci), usb(DeviceKind::Usb);
    ScanFingerprints prints{};
    prints.pciVendorAccumulator = 77;  // a scan starts from zero
    std::string error;
    ASSERT_TRUE(ScanSysfs(tree.root, pci, usb, prints, error)) << error;
    EXPECT_EQ(prints.pciFingerprint, 0x04B60169u);
    EXPECT_EQ(prints.usbFingerprint, 0x00100006u);
    EXPECT_EQ(prints.machineFingerprint, 0x010C005Bu);
    EXPECT_EQ(usb.groupCount, 0);

    // The same device listed twice folds twice but is one node.
    tree.Pci("0000:00:01.0", "0x8086", "0x1237");
    ASSERT_TRUE(ScanSysfs(tree.root, pci, usb, prints, error)) << error;
    EXPECT_EQ(prints.pciFingerprint, 0x01990079u);
    EXPECT_EQ(prints.machineFingerprint, 0x00C8004Au);
    EXPECT_EQ(pci.deviceCount, 1);
}

TEST(Sysfs, OddAttributeFilesNeverCrash)
{
    struct Case {
        const char* label;
        std::string vendor;  // bytes of the vendor file; "<missing>", "<folder>", "<fifo>" are special
        const char* ids;  // "vvvv:dddd" read, or "" for a device left out
    };
    const Case cases[] = {
        {"plain", "0x8086\n", "8086:1237"},
        {"no newline", "0x8086", "8086:1237"},
        {"no prefix, CR LF", "8086\r\n", "8086:1237"},
        {"short", "0xa7\n", "00a7:1237"},
        {"empty", "", ""},
        {"garbage", "0xzz86\n", ""},
        {"only prefix", "0x\n", ""},
        {"trailing text", "0x8086 extra\n", ""},
        {"too big", "0x18086\n", ""},
        {"huge", std::string(1 << 20, '8'), ""},
        {"missing", "<missing>", ""},
        {"folder", "<folder>", ""},
        {"fifo", "<fifo>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SysTree tree;
        const std::string dir = "bus/pci/devices/0000:00:00.0";
        tree.MakeFolder(dir);
        tree.Write(dir + "/device", "0x1237\n");
        // Broken subsystem and revision files do not lose the device.
        tree.Write(dir + "/subsystem_vendor", "nonsense");
        tree.MakeFolder(dir + "/revision");
        if (c.vendor == "<folder>") tree.MakeFolder(dir + "/vendor");
        else if (c.vendor == "<fifo>") mkfifo((tree.root + "/" + dir + "/vendor").c_str(), 0644);
        else if (c.vendor != "<missing>") tree.Write(dir + "/vendor", c.vendor);

        std::vector<SysfsDevice> devices;
        std::string error;
        ASSERT_TRUE(ListSysfsDevices(tree.root, DeviceKind::Pci, devices, error)) << error;
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(IdPair(devices[0]), c.ids);
        EXPECT_FALSE(devices[0].installed);

        DeviceRegistry pci(DeviceKind::Pci), usb(DeviceKind::Usb);
        ScanFingerprints prints{};
        ASSERT_TRUE(ScanSysfs(tree.root, pci, usb, prints, error)) << error;
        EXPECT_EQ(pci.groupCount, c.ids[0] ? 1 : 0);
    }
}

TEST(Sysfs, UnusableRootsAreErrors)
{
    SysTree tree;
    DeviceRegistry pci(DeviceKind::Pci), usb(DeviceKind::Usb);
    ScanFingerprints prints{};
    std::string error;
    EXPECT_FALSE(ScanSysfs(tree.root + "/absent", pci, usb, prints, error));
    EXPECT_NE(error.find(tree.root + "/absent"), std::string::npos) << error;

    error.clear();
    EXPECT_FALSE(ScanSysfs(tree.root, pci, usb, prints, error));  // no bus folder
    EXPECT_NE(error.find("not a readable sysfs tree"), std::string::npos) << error;

    // A bus folder that exists but cannot be listed.
    tree.MakeFolder("bus/pci");
    tree.Write("bus/pci/devices", "not a folder");
    error.clear();
    EXPECT_FALSE(ScanSysfs(tree.root, pci, usb, prints, error));
    EXPECT_NE(error.find("bus/pci/devices"), std::string::npos) << error;

    // An empty bus folder is a machine without devices, not an error.
    SysTree bare;
    bare.MakeFolder("bus");
    EXPECT_TRUE(ScanSysfs(bare.root, pci, usb, prints, error)) << error;
    EXPECT_EQ(prints.machineFingerprint, 0x0110006Au);
}

}  // namespace
