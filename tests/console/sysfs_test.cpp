// The sysfs platform layer over made-up trees.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "console/device_listing.h"
#include "console/device_names.h"
#include "discovery/linux/sysfs_attributes.h"
#include "discovery/linux/sysfs_devices.h"
#include "report/csv_report.h"
#include "report/json_report.h"
#include "report/prometheus_report.h"
#include "sys_tree.h"
#include "tests/common/id_lists.h"

namespace {

// "address vendor:device sub subvendor:subdevice rev revision [unbound]".
std::vector<std::string> Ids(const std::vector<DeviceRecord>& devices)
{
    std::vector<std::string> out;
    for (const DeviceRecord& d : devices) {
        char text[128];
        const SubsystemIds sub = d.subsystem.value_or(SubsystemIds{});
        std::snprintf(text, sizeof text, "%s %04x:%04x sub %04x:%04x rev %02x%s", d.address.value_or("?").c_str(),
                      d.vendorId, d.deviceId, sub.vendorId, sub.deviceId, d.revision.value_or(0),
                      d.installed ? "" : " unbound");
        out.push_back(text);
    }
    return out;
}

TEST(Sysfs, BothBusesInAddressOrder)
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

    std::vector<DeviceRecord> devices;
    std::string error;
    ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Pci, ListedFields, devices, error)) << error;
    EXPECT_EQ(Ids(devices), (std::vector<std::string>{
                                "0000:00:00.0 8086:29c0 sub 0000:0000 rev 00",
                                "0000:00:02.0 1234:1111 sub 1af4:1100 rev 02 unbound",
                                "0000:00:1f.2 8086:2922 sub 1af4:1100 rev 02",
                            }));
    ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Usb, ListedFields, devices, error)) << error;
    EXPECT_EQ(Ids(devices), (std::vector<std::string>{
                                "usb1 1d6b:0002 sub 0000:0000 rev 515",
                                "1-1 0627:0001 sub 0000:0000 rev 00 unbound",
                                "2-1.4 046d:c52b sub 0000:0000 rev 1211",
                            }));

    DeviceRegistry pci(DeviceKind::Pci), usb(DeviceKind::Usb);
    ScanFingerprints prints{};
    ASSERT_TRUE(ScanSysfs(tree.root, {{&pci, &usb}}, prints, error)) << error;
    ASSERT_EQ(pci.groupCount, 2);
    EXPECT_EQ(pci.firstGroup->vendorId, 0x8086u);
    EXPECT_EQ(pci.firstGroup->firstDevice->deviceId, 0x29c0u);
    EXPECT_EQ(pci.firstGroup->lastDevice->deviceId, 0x2922u);
    EXPECT_EQ(pci.lastGroup->vendorId, 0x1234u);
    EXPECT_FALSE(pci.lastGroup->firstDevice->installed);
    ASSERT_EQ(usb.groupCount, 2);
    EXPECT_EQ(usb.firstGroup->vendorId, 0x0627u);
    EXPECT_STREQ(usb.lastGroup->name, ExpectedVendorName(DeviceKind::Usb, 0x046d).c_str());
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
    ASSERT_TRUE(ScanSysfs(tree.root, {{&pci, &usb}}, prints, error)) << error;
    EXPECT_EQ(prints.pciFingerprint, 0x04B60169u);
    EXPECT_EQ(prints.usbFingerprint, 0x00100006u);
    EXPECT_EQ(prints.machineFingerprint, 0x010C005Bu);
    EXPECT_EQ(usb.groupCount, 0);

    // The same device listed twice folds twice but is one node.
    tree.Pci("0000:00:01.0", "0x8086", "0x1237");
    ASSERT_TRUE(ScanSysfs(tree.root, {{&pci, &usb}}, prints, error)) << error;
    EXPECT_EQ(prints.pciFingerprint, 0x01990079u);
    EXPECT_EQ(prints.machineFingerprint, 0x00C8004Au);
    EXPECT_EQ(pci.deviceCount, 1);
}

TEST(Sysfs, OddAttributeFilesNeverCrash)
{
    struct Case {
        const char* label;
        std::string vendor;  // bytes of the vendor file; "<missing>", "<folder>", "<fifo>" are special
        uint32_t vendorId;  // 0: the device cannot be read and is left out
    };
    const Case cases[] = {
        {"plain", "0x8086\n", 0x8086},
        {"no newline", "0x8086", 0x8086},
        {"no prefix, CR LF", "8086\r\n", 0x8086},
        {"short", "0xa7\n", 0x00a7},
        {"empty", "", 0},
        {"garbage", "0xzz86\n", 0},
        {"only prefix", "0x\n", 0},
        {"trailing text", "0x8086 extra\n", 0},
        {"too big", "0x18086\n", 0},
        {"huge", std::string(1 << 20, '8'), 0},
        {"missing", "<missing>", 0},
        {"folder", "<folder>", 0},
        {"fifo", "<fifo>", 0},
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

        std::vector<DeviceRecord> devices;
        std::string error;
        ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Pci, ListedFields, devices, error)) << error;
        ASSERT_EQ(devices.size(), c.vendorId ? 1u : 0u);
        if (c.vendorId) {
            EXPECT_EQ(devices[0].vendorId, c.vendorId);
            EXPECT_EQ(devices[0].deviceId, 0x1237u);
            EXPECT_FALSE(devices[0].installed);
            EXPECT_FALSE(devices[0].subsystem);
            EXPECT_FALSE(devices[0].revision);
        }

        DeviceRegistry pci(DeviceKind::Pci), usb(DeviceKind::Usb);
        ScanFingerprints prints{};
        ASSERT_TRUE(ScanSysfs(tree.root, {{&pci, &usb}}, prints, error)) << error;
        EXPECT_EQ(pci.groupCount, c.vendorId ? 1 : 0);
    }
}

TEST(Sysfs, UnusableRootsAreErrors)
{
    SysTree tree;
    DeviceRegistry pci(DeviceKind::Pci), usb(DeviceKind::Usb);
    ScanFingerprints prints{};
    std::string error;
    EXPECT_FALSE(ScanSysfs(tree.root + "/absent", {{&pci, &usb}}, prints, error));
    EXPECT_NE(error.find(tree.root + "/absent"), std::string::npos) << error;

    error.clear();
    EXPECT_FALSE(ScanSysfs(tree.root, {{&pci, &usb}}, prints, error));  // no bus folder
    EXPECT_NE(error.find("not a readable sysfs tree"), std::string::npos) << error;

    // A bus folder that exists but cannot be listed.
    tree.MakeFolder("bus/pci");
    tree.Write("bus/pci/devices", "not a folder");
    error.clear();
    EXPECT_FALSE(ScanSysfs(tree.root, {{&pci, &usb}}, prints, error));
    EXPECT_NE(error.find("bus/pci/devices"), std::string::npos) << error;

    // An empty bus folder is a machine without devices, not an error.
    SysTree bare;
    bare.MakeFolder("bus");
    EXPECT_TRUE(ScanSysfs(bare.root, {{&pci, &usb}}, prints, error)) << error;
    EXPECT_EQ(prints.machineFingerprint, 0x0110006Au);
}

}  // namespace

namespace {

// The kernel's folders carry a uevent attribute; the reader takes
// identifiers, driver, class and subsystem from it, and the attribute files
// only where it falls short.
TEST(Sysfs, UeventFolders)
{
    SysTree tree;
    const std::string nic = "bus/pci/devices/0000:02:00.0";
    tree.MakeFolder(nic);
    tree.Write(nic + "/uevent",
               "DRIVER=e1000e\nPCI_CLASS=20000\nPCI_ID=8086:10D3\nPCI_SUBSYS_ID=103C:3250\n"
               "PCI_SLOT_NAME=0000:02:00.0\nMODALIAS=pci:v00008086d000010D3sv0000103Csd00003250bc02sc00i00\n");
    tree.Write(nic + "/revision", "0x02\n");
    const std::string bridge = "bus/pci/devices/0000:00:00.0";  // unbound: no DRIVER line
    tree.MakeFolder(bridge);
    tree.Write(bridge + "/uevent", "PCI_CLASS=60000\nPCI_ID=8086:0D57\nPCI_SUBSYS_ID=0000:0000\n");
    // A uevent without usable identifiers: the attribute files count.
    tree.Pci("0000:00:1f.0", "0x8086", "0x2918", true);
    tree.Write("bus/pci/devices/0000:00:1f.0/uevent", "PCI_ID=zz:1\n");
    const std::string receiver = "bus/usb/devices/1-1";
    tree.MakeFolder(receiver);
    tree.Write(receiver + "/uevent", "DEVTYPE=usb_device\nDRIVER=usb\nPRODUCT=46d/c52b/1211\nTYPE=0/0/0\nBUSNUM=001\n");
    tree.Write(receiver + "/speed", "12\n");
    tree.MakeFolder(receiver + ":1.0");
    tree.Write(receiver + ":1.0/uevent", "DEVTYPE=usb_interface\nDRIVER=usbhid\nPRODUCT=46d/c52b/1211\nINTERFACE=3/1/2\n");

    std::vector<DeviceRecord> devices;
    std::string error;
    ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Pci, ListedFields, devices, error)) << error;
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(Ids(devices), (std::vector<std::string>{
                                "0000:00:00.0 8086:0d57 sub 0000:0000 rev 00 unbound",
                                "0000:00:1f.0 8086:2918 sub 1af4:1100 rev 02",
                                "0000:02:00.0 8086:10d3 sub 103c:3250 rev 02",
                            }));
    EXPECT_EQ(devices[0].classCode, 0x060000u);
    EXPECT_EQ(devices[1].driver, "stand-in");
    EXPECT_EQ(devices[2].classCode, 0x020000u);
    EXPECT_EQ(devices[2].driver, "e1000e");

    ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Usb, ListedFields, devices, error)) << error;
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(Ids(devices), std::vector<std::string>{"1-1 046d:c52b sub 0000:0000 rev 1211"});
    EXPECT_EQ(devices[0].driver, "usb");
    EXPECT_EQ(devices[0].speed, "12");
    EXPECT_EQ(devices[0].classCode, 0x030102u) << "class 0: the first interface's";
    ASSERT_EQ(devices[0].interfaces.size(), 1u);
    EXPECT_EQ(devices[0].interfaces[0].driver, "usbhid");
    EXPECT_EQ(devices[0].interfaces[0].classCode, 0x030102u);
}

}  // namespace

namespace {

// A USB device's number comes with its uevent (DEVNUM) where the kernel
// writes it there, else from the devnum file; a device of class 0 takes the
// class of its first interface in number order (1.2 before 1.10), also when
// the interfaces themselves are not wanted.
TEST(Sysfs, UsbNumbersAndFirstInterface)
{
    SysTree tree;
    const std::string a = "bus/usb/devices/1-1", b = "bus/usb/devices/1-2";
    tree.MakeFolder(a);
    tree.Write(a + "/uevent", "DEVTYPE=usb_device\nDRIVER=usb\nPRODUCT=46d/c52b/1211\nTYPE=9/0/0\nBUSNUM=001\nDEVNUM=004\n");
    tree.MakeFolder(b);
    tree.Write(b + "/uevent", "DEVTYPE=usb_device\nDRIVER=usb\nPRODUCT=781/5567/100\nTYPE=0/0/0\n");
    tree.Write(b + "/devnum", "7\n");
    for (const auto& [name, cls] : {std::pair<const char*, const char*>{"1-2:1.10", "8/6/80"}, {"1-2:1.2", "3/1/2"}}) {
        tree.MakeFolder(std::string("bus/usb/devices/") + name);
        tree.Write(std::string("bus/usb/devices/") + name + "/uevent", std::string("DEVTYPE=usb_interface\nINTERFACE=") + cls + "\n");
    }
    for (unsigned fields : {unsigned(FieldIds | FieldClass | FieldSpeed), unsigned(ListedFields)}) {
        SCOPED_TRACE(fields);
        std::vector<DeviceRecord> devices;
        std::string error;
        std::vector<std::string> failures;
        ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Usb, fields, devices, error, &failures)) << error;
        EXPECT_TRUE(failures.empty());
        ASSERT_EQ(devices.size(), 2u);
        EXPECT_EQ(devices[0].devnum, 4u);
        EXPECT_EQ(devices[0].classCode, 0x090000u);
        EXPECT_EQ(devices[1].devnum, 7u);
        EXPECT_EQ(devices[1].classCode, 0x030102u);
        EXPECT_EQ(devices[1].interfaces.size(), fields == ListedFields ? 2u : 0u);
    }
}

// Numbers too large for their field are not known, never wrapped into it:
// on 32 bits 4294967305 is 9, and a class byte of 259 is 3.
TEST(Sysfs, NumbersAreRangeChecked)
{
    struct Case {
        const char* text;
        char separator;
        int base;
        uint32_t max;
        bool ok;
        uint32_t first;
    } cases[] = {
        {"9/0/0", '/', 10, 0xFF, true, 9},
        {"255/255/255", '/', 10, 0xFF, true, 255},
        {"256/0/0", '/', 10, 0xFF, false, 0},
        {"4294967305/0/0", '/', 10, 0xFF, false, 0},
        {"4294967305/0/0", '/', 10, 0xFFFFFFFF, false, 0},
        {"4294967295/0/0", '/', 10, 0xFFFFFFFF, true, 0xFFFFFFFF},
        {"99999999999/0/0", '/', 10, 0xFFFFFFFF, false, 0},
        {"3/1/258", '/', 10, 0xFF, false, 0},
        {"-1/0/0", '/', 10, 0xFF, false, 0},
        {"8086:10d3", ':', 16, 0xFFFF, true, 0x8086},
        {"18086:10d3", ':', 16, 0xFFFF, false, 0},
        {"100000000:0", ':', 16, 0xFFFFFFFF, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t values[3] = {};
        const int count = c.separator == ':' ? 2 : 3;
        EXPECT_EQ(SplitNumbers(c.text, std::strlen(c.text), c.separator, c.base, c.max, values, count), c.ok);
        if (c.ok) {
            EXPECT_EQ(values[0], c.first);
        }
    }
    uint32_t value = 7;
    EXPECT_FALSE(ParseDecimal("128", 3, 127, value));
    EXPECT_FALSE(ParseDecimal("4294967296", 10, 0xFFFFFFFF, value));
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(ParseDecimal("0000000127", 10, 127, value));
    EXPECT_EQ(value, 127u);
}

// A forged tree: out-of-range uevent numbers leave the class out (a device)
// or fall back to the attribute files (an interface); an attribute that is a
// link is not known, wherever it points, while the device folders, which
// are links in a real tree, are followed.
TEST(Sysfs, ForgedNumbersAndLinkedAttributesAreNotKnown)
{
    SysTree tree;
    tree.Write("secret", "root's own words\n");
    tree.MakeFolder("devices/usb1/1-1");
    tree.MakeFolder("bus/usb/devices");
    ASSERT_EQ(symlink((tree.root + "/devices/usb1/1-1").c_str(), (tree.root + "/bus/usb/devices/1-1").c_str()), 0);
    const std::string a = "devices/usb1/1-1";
    tree.Write(a + "/uevent", "DEVTYPE=usb_device\nDRIVER=usb\nPRODUCT=46d/c52b/1211\nTYPE=4294967305/0/0\nDEVNUM=260\n");
    tree.Write(a + "/manufacturer", "Logi\n");
    ASSERT_EQ(symlink((tree.root + "/secret").c_str(), (tree.root + "/" + a + "/product").c_str()), 0);
    tree.MakeFolder("bus/usb/devices/1-1:1.0");
    tree.Write("bus/usb/devices/1-1:1.0/uevent", "DEVTYPE=usb_interface\nINTERFACE=259/257/258\n");
    tree.Write("bus/usb/devices/1-1:1.0/bInterfaceClass", "08\n");
    std::vector<DeviceRecord> devices;
    std::string error;
    std::vector<std::string> failures;
    ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Usb, ListedFields, devices, error, &failures)) << error;
    EXPECT_TRUE(failures.empty()) << failures.front();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].vendorId, 0x46du);
    EXPECT_FALSE(devices[0].classCode) << std::hex << *devices[0].classCode;
    EXPECT_FALSE(devices[0].devnum);
    EXPECT_EQ(devices[0].manufacturer, "Logi");
    EXPECT_FALSE(devices[0].product);
    ASSERT_EQ(devices[0].interfaces.size(), 1u);
    EXPECT_EQ(devices[0].interfaces[0].classCode, 0x080000u);
}

}  // namespace

namespace {

bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

size_t OpenDescriptors()
{
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}

// Closing is put off and done by ranges: every descriptor handed over is
// closed, more than a batch holds too, and never one that was not handed
// over, even when it lies between two that were.
TEST(Sysfs, DeferredClosesCloseExactlyTheirOwn)
{
    std::vector<int> handed, kept;
    {
        DeferredCloses later;
        for (int i = 0; i < 150; ++i) {
            const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            // Every seventh stays with the test, splitting the runs.
            if (i % 7 == 3) {
                kept.push_back(fd);
            } else {
                handed.push_back(fd);
                CloseLater(&later, fd);
            }
        }
        errno = EACCES;
        CloseAll(later);
        EXPECT_EQ(errno, EACCES) << "closing keeps errno";
        // A full batch is closed as it goes, so a number may come again,
        // handed over or kept.
        for (int fd : kept) EXPECT_TRUE(IsOpen(fd)) << fd;
        for (int fd : handed)
            if (std::find(kept.begin(), kept.end(), fd) == kept.end()) {
                EXPECT_FALSE(IsOpen(fd)) << fd;
            }

        const int last = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(last, 0);
        CloseLater(&later, last);
        handed.assign(1, last);
    }  // its end closes what it still holds
    EXPECT_FALSE(IsOpen(handed[0]));
    for (int fd : kept) {
        EXPECT_TRUE(IsOpen(fd));
        close(fd);
    }
}

// A few hundred devices on both buses, read through every way there is
// (uevent, attribute files, a device's own folder).
void MakeMixedTree(SysTree& tree)
{
    for (int i = 0; i < 200; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "0000:%02x:%02x.0", i / 32, i % 32);
        if (i % 2) {
            tree.Pci(name, "0x8086", "0x2922", i % 3 == 0, "0x1af4", "0x1100", "0x02");
        } else {
            tree.MakeFolder(std::string("bus/pci/devices/") + name);
            tree.Write(std::string("bus/pci/devices/") + name + "/uevent", "PCI_ID=8086:10D3\nPCI_CLASS=20000\n");
            tree.Write(std::string("bus/pci/devices/") + name + "/revision", "0x01\n");
        }
    }
    for (int i = 1; i <= 100; ++i) tree.Usb("1-" + std::to_string(i), "046d", "c52b", "1211");
}

void ScanMixedTree(const SysTree& tree)
{
    std::vector<DeviceRecord> devices;
    std::string error;
    std::vector<std::string> failures;
    ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Pci, ListedFields, devices, error, &failures)) << error;
    EXPECT_EQ(devices.size(), 200u);
    ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Usb, ListedFields, devices, error, &failures)) << error;
    EXPECT_EQ(devices.size(), 100u);
    EXPECT_EQ(failures, std::vector<std::string>{});
}

// A scan leaves no descriptor open.
TEST(Sysfs, ScanLeavesNoDescriptorOpen)
{
    SysTree tree;
    MakeMixedTree(tree);
    const size_t before = OpenDescriptors();
    ScanMixedTree(tree);
    EXPECT_EQ(OpenDescriptors(), before);
}

// Files waiting to be closed never make a scan fail under a low limit of
// open files: three more than the process holds are enough (the bus
// folder, a device's own folder, one of its files).
TEST(Sysfs, ScanWithinALowLimitOfOpenFiles)
{
    SysTree tree;
    MakeMixedTree(tree);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit low = limit;
    const size_t open = OpenDescriptors() - 3;  // /proc/self/fd lists ., .. and its own descriptor
    low.rlim_cur = open + 3;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    ScanMixedTree(tree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
}

}  // namespace

// Whether a device works as it could: each case its own small tree, read as
// -lv reads it and shown as -lv shows it.
namespace {

struct HealthCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // relative to the tree's root
    std::vector<std::pair<std::string, std::string>> links;   // link -> target, both relative to the root
    const char* address;                                      // the device judged
    const char* line;                                         // its -lv line of that kind, or "" for none
    bool fault;                                               // narrowed or below its capability
};

constexpr const char* Port = "devices/pci0000:00/0000:00:1c.0";
constexpr const char* Card = "devices/pci0000:00/0000:00:1c.0/0000:02:00.0";

// A root port and the card behind it with these link attributes
// ("" leaves a file out).
std::vector<std::pair<std::string, std::string>> Link(const char* portMax, const char* portWidth, const char* speed,
                                                      const char* width, const char* maxSpeed, const char* maxWidth)
{
    std::vector<std::pair<std::string, std::string>> files;
    auto add = [&](const std::string& dir, const char* name, const char* value) {
        if (*value) files.emplace_back(dir + "/" + name, std::string(value) + "\n");
    };
    add(Port, "max_link_speed", portMax);
    add(Port, "max_link_width", portWidth);
    add(Port, "current_link_speed", portMax);
    add(Port, "current_link_width", portWidth);
    add(Card, "current_link_speed", speed);
    add(Card, "current_link_width", width);
    add(Card, "max_link_speed", maxSpeed);
    add(Card, "max_link_width", maxWidth);
    return files;
}

std::string LineOf(const std::string& listing, const std::string& device, const std::string& start)
{
    size_t at = listing.find(device);
    while (at != std::string::npos && (at = listing.find('\n', at)) != std::string::npos && listing[at + 1] == '\t') {
        at += 2;
        if (listing.compare(at, start.size(), start) == 0) return listing.substr(at, listing.find('\n', at) - at);
    }
    return "";
}

}  // namespace

TEST(Sysfs, HealthOfLinksAndUsbDevices)
{
    const char* g16 = "16.0 GT/s PCIe";
    const char* g8 = "8.0 GT/s PCIe";
    const char* g1 = "2.5 GT/s PCIe";
    const char* usb = "bus/usb/devices/2-1";
    auto withAer = Link(g16, "16", g8, "16", g8, "16");
    withAer.emplace_back(std::string(Card) + "/aer_dev_correctable", "RxErr 2\nBadTLP 1\nTOTAL_ERR_COR 3\n");
    withAer.emplace_back(std::string(Card) + "/aer_dev_nonfatal", "Undefined 0\nTOTAL_ERR_NONFATAL 0\n");
    withAer.emplace_back(std::string(Card) + "/aer_dev_fatal", "Undefined 0\nTOTAL_ERR_FATAL garbage\n");
    const std::vector<HealthCase> cases = {
        {"narrower than both ends", Link(g16, "16", g8, "4", g16, "16"), {}, "02:00.0",
         "Link: 8GT/s x4 (max 16GT/s x16, port 16GT/s x16) narrowed", true},
        {"the slot limits the width", Link(g8, "4", g8, "4", g8, "16"), {}, "02:00.0",
         "Link: 8GT/s x4 (max 8GT/s x16, port 8GT/s x4)", false},
        {"speed lowered at idle", Link(g16, "16", g1, "16", g16, "16"), {}, "02:00.0",
         "Link: 2.5GT/s x16 (max 16GT/s x16, port 16GT/s x16)", false},
        {"current link unknown", Link(g16, "16", "Unknown", "0", g16, "16"), {}, "02:00.0",
         "Link: ? x? (max 16GT/s x16, port 16GT/s x16)", false},
        {"port's link not known", Link("", "", g8, "4", g16, "16"), {}, "02:00.0",
         "Link: 8GT/s x4 (max 16GT/s x16)", false},
        {"conventional PCI: no link", Link(g16, "16", "", "", "", ""), {}, "02:00.0", "", false},
        {"the port itself", Link(g16, "16", g8, "4", g16, "16"), {}, "00:1c.0", "Link: 16GT/s x16 (max 16GT/s x16)", false},
        {"AER totals, a malformed one left out", withAer, {}, "02:00.0", "AER errors: correctable 3, non-fatal 0", false},
        {"USB 3 at 480M, port with a SuperSpeed peer",
         {{usb + std::string("/version"), " 3.20\n"}, {usb + std::string("/speed"), "480\n"},
          {"bus/usb/devices/2-0:1.0/usb2-port1/x", ""}, {"bus/usb/devices/3-0:1.0/usb3-port1/x", ""}},
         {{usb + std::string("/port"), "bus/usb/devices/2-0:1.0/usb2-port1"},
          {"bus/usb/devices/2-0:1.0/usb2-port1/peer", "bus/usb/devices/3-0:1.0/usb3-port1"}},
         "2-1 ",
         "USB version: 3.20, below its capability (its port could do better: cable, connector or device)", true},
        {"USB 3 at 480M, USB 2 port",
         {{usb + std::string("/version"), " 3.10\n"}, {usb + std::string("/speed"), "480\n"},
          {"bus/usb/devices/2-0:1.0/usb2-port1/x", ""}},
         {{usb + std::string("/port"), "bus/usb/devices/2-0:1.0/usb2-port1"}}, "2-1 ",
         "USB version: 3.10, below its capability (its port is USB 2 only)", true},
        {"USB 3 at 480M, port not known", {{usb + std::string("/version"), " 3.00\n"}, {usb + std::string("/speed"), "480\n"}},
         {}, "2-1 ", "USB version: 3.00, below its capability", true},
        {"USB 3 at 5000M", {{usb + std::string("/version"), " 3.20\n"}, {usb + std::string("/speed"), "5000\n"}}, {},
         "2-1 ", "USB version: 3.20", false},
        {"USB 2 at 12M", {{usb + std::string("/version"), " 2.00\n"}, {usb + std::string("/speed"), "12\n"}}, {},
         "2-1 ", "USB version: 2.00", false},
        {"USB version unknown", {{usb + std::string("/version"), "Unknown\n"}, {usb + std::string("/speed"), "480\n"}}, {},
         "2-1 ", "", false},
    };
    for (const HealthCase& c : cases) {
        SCOPED_TRACE(c.what);
        SysTree tree;
        tree.PciAt("pci0000:00/0000:00:1c.0", "0x8086", "0xa110", "0x060400");
        tree.PciAt("pci0000:00/0000:00:1c.0/0000:02:00.0", "0x8086", "0x1533", "0x020000");
        tree.Usb("2-1", "0781", "5581");
        for (const auto& [path, bytes] : c.files) {
            tree.MakeFolder(path.substr(0, path.rfind('/')));
            tree.Write(path, bytes);
        }
        for (const auto& [link, target] : c.links)
            ASSERT_EQ(symlink((tree.root + "/" + target).c_str(), (tree.root + "/" + link).c_str()), 0) << link;
        std::vector<DeviceRecord> pci, usbDevices;
        std::string error;
        ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Pci, ListingFields(true), pci, error)) << error;
        ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Usb, ListingFields(true), usbDevices, error)) << error;
        const bool isUsb = std::string(c.address) == "2-1 ";
        const std::string listing = FormatDeviceList(isUsb ? usbDevices : pci, true);
        const std::string kind = isUsb ? "USB version:" : std::string(c.line).compare(0, 4, "AER ") == 0 ? "AER " : "Link:";
        EXPECT_EQ(LineOf(listing, c.address, kind), c.line) << listing;
        const DeviceRecord& judged = isUsb ? usbDevices.at(0) : pci.at(std::string(c.address) == "00:1c.0" ? 0 : 1);
        EXPECT_EQ(LinkNarrowed(judged.health) || BelowCapability(judged.health, judged.speed), c.fault);

        // Plain -l shows none of it, so it reads none of it.
        ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Pci, ListingFields(false), pci, error)) << error;
        ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Usb, ListingFields(false), usbDevices, error)) << error;
        for (const DeviceRecord& d : pci) EXPECT_TRUE(!d.health.link.maxSpeed && !d.health.aer[AerCorrectable]);
        EXPECT_FALSE(usbDevices.at(0).health.usbVersion);
    }
}

// The documents that show health read it (JSON, CSV, the metrics) and the
// report leaves it unread; the JSON says what -lv says, and null where a
// verdict cannot be given.
TEST(Sysfs, HealthInTheDocumentsThatShowIt)
{
    SysTree tree;
    tree.PciAt("pci0000:00/0000:00:1c.0", "0x8086", "0xa110", "0x060400");
    tree.PciAt("pci0000:00/0000:00:1c.0/0000:02:00.0", "0x8086", "0x1533", "0x020000");
    for (const auto& [path, bytes] : Link("16.0 GT/s PCIe", "16", "8.0 GT/s PCIe", "4", "16.0 GT/s PCIe", "16"))
        tree.Write(path, bytes);
    // The kernel shows the three AER files together; a total it does not
    // give (no TOTAL_ line) is null.
    tree.Write(std::string(Card) + "/aer_dev_correctable", "RxErr 0\n");
    tree.Write(std::string(Card) + "/aer_dev_nonfatal", "Undefined 0\n");
    tree.Write(std::string(Card) + "/aer_dev_fatal", "Undefined 0\nTOTAL_ERR_FATAL 1\n");
    tree.Usb("2-1", "0781", "5581");
    tree.Write("bus/usb/devices/2-1/version", " 3.20\n");
    tree.Write("bus/usb/devices/2-1/speed", "480\n");
    tree.MakeFolder("bus/usb/devices/2-0:1.0/usb2-port1");
    ASSERT_EQ(symlink("../2-0:1.0/usb2-port1", (tree.root + "/bus/usb/devices/2-1/port").c_str()), 0);

    std::vector<DeviceRecord> pci, usb;
    std::string error;
    ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Pci, DocumentFields(DocumentFormat::Json), pci, error)) << error;
    ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Usb, DocumentFields(DocumentFormat::Csv), usb, error)) << error;
    ASSERT_EQ(pci.size(), 2u);
    ASSERT_EQ(usb.size(), 1u);
    const std::string card = JsonDeviceObject(LinuxNamed(pci[1]));
    EXPECT_NE(card.find("\"link\": {\"speed\": \"8GT/s\", \"width\": 4, \"maxSpeed\": \"16GT/s\", \"maxWidth\": 16, "
                        "\"portMaxSpeed\": \"16GT/s\", \"portMaxWidth\": 16, \"narrowed\": true}, "
                        "\"aer\": {\"correctable\": null, \"nonFatal\": null, \"fatal\": 1}, \"usbVersion\": null, "
                        "\"belowCapability\": null, \"portCouldDoBetter\": null, \"problemCode\": null, "),
              std::string::npos)
        << card;
    // The port itself has no port above it: its link is not judged.
    const std::string port = JsonDeviceObject(LinuxNamed(pci[0]));
    EXPECT_NE(port.find("\"portMaxSpeed\": null, \"portMaxWidth\": null, \"narrowed\": null}"), std::string::npos) << port;
    const std::string disk = JsonDeviceObject(LinuxNamed(usb[0]));
    EXPECT_NE(disk.find("\"link\": null, \"aer\": null, \"usbVersion\": \"3.20\", \"belowCapability\": true, "
                        "\"portCouldDoBetter\": false"),
              std::string::npos)
        << disk;

    ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Pci, DocumentFields(DocumentFormat::Prometheus), pci, error));
    EXPECT_EQ(pci[1].health.link.maxWidth, 16u);
    EXPECT_TRUE(LinkNarrowed(pci[1].health));  // judged against its port
    ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Pci, DocumentFields(DocumentFormat::Text), pci, error));
    EXPECT_FALSE(pci[1].health.link.maxWidth);
}

// Which port each link is judged against: its lower end's parent, where that
// parent is a root port or a switch's downstream port. Each case its own
// tree; every output (-lv, JSON, CSV, the metrics) must give the same
// verdict for every function.
namespace {

struct Function {
    const char* path;   // below devices/, as the kernel nests the folders
    const char* cls;
    const char* link;   // "speed width maxSpeed maxWidth" in GT/s and lanes; ? and 0 not known
    int config = -1;    // -1 no config file; 64: its first 64 bytes only, as others than root read
                        // it; else the PCI Express port type its capability holds (4 root, 5
                        // upstream, 6 downstream, 0 endpoint), as root reads it
};

struct Verdict {
    const char* address;
    const char* line;  // its -lv Link: line
    char judged;       // 'n' narrowed, 'w' judged and not narrowed, '-' not judged
};

struct PortCase {
    const char* what;
    std::vector<Function> functions;
    std::vector<Verdict> verdicts;
    int faults;                  // halvane_devices_with_fault{bus="pci"}
    const char* padded = nullptr;  // this function's link made longer than the parent reader's buffer
};

// Configuration space with a PCI Express capability of that type at 0x40.
std::string ConfigSpace(int type)
{
    std::string config(type == 64 ? 64 : 256, '\0');
    config[0] = '\x86', config[1] = '\x80';
    config[0x06] = 0x10;  // a capability list
    config[0x34] = 0x40;
    if (type != 64) {
        config[0x40] = 0x10;
        config[0x42] = char(0x02 | type << 4);
    }
    return config;
}

void MakeFunction(SysTree& tree, const Function& f)
{
    const std::string dir = tree.PciAt(f.path, "0x8086", "0x1234", f.cls);
    char speed[8], maxSpeed[8];
    unsigned width = 0, maxWidth = 0;
    ASSERT_EQ(std::sscanf(f.link, "%7s %u %7s %u", speed, &width, maxSpeed, &maxWidth), 4) << f.link;
    auto text = [](const std::string& gts) { return gts == "?" ? std::string("Unknown\n") : gts + ".0 GT/s PCIe\n"; };
    tree.Write(dir + "/current_link_speed", text(speed));
    tree.Write(dir + "/max_link_speed", text(maxSpeed));
    tree.Write(dir + "/current_link_width", std::to_string(width) + "\n");
    tree.Write(dir + "/max_link_width", std::to_string(maxWidth) + "\n");
    if (f.config >= 0) tree.Write(dir + "/config", ConfigSpace(f.config));
}

// The link of the last function of path made so long that a reader with a
// buffer of 1,023 bytes gets it cut right after its parent's folder, and so
// takes the grandparent for the parent.
void PadLink(SysTree& tree, const std::string& path)
{
    const std::string name = path.substr(path.rfind('/') + 1), kept = path.substr(0, path.rfind('/'));
    const std::string head = "../../../devices/" + kept.substr(0, kept.find('/') + 1), tail = kept.substr(kept.find('/') + 1);
    const size_t need = 1023 - head.size() - tail.size();
    std::string pad(need % 2, '/');
    for (size_t i = 0; i < need / 2; ++i) pad += "./";
    const std::string target = head + pad + tail + "/" + name;
    ASSERT_EQ(target.size(), 1023 + 1 + name.size());
    const std::string link = tree.root + "/bus/pci/devices/" + name;
    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
}

// The field of column in the CSV row whose address is address.
std::string CsvColumn(const std::string& csv, const std::string& address, const std::string& column)
{
    auto fields = [](const std::string& line) {
        std::vector<std::string> out(1);
        bool quoted = false;
        for (char c : line) {
            if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) out.emplace_back();
            else out.back() += c;
        }
        return out;
    };
    const std::vector<std::string> header = fields(csv.substr(0, csv.find("\r\n")));
    const size_t index = size_t(std::find(header.begin(), header.end(), column) - header.begin());
    const size_t row = csv.find("\r\nPCI," + address + ",");
    if (row == std::string::npos || index == header.size()) return "(no such row or column)";
    const std::vector<std::string> values = fields(csv.substr(row + 2, csv.find("\r\n", row + 2) - row - 2));
    return index < values.size() ? values[index] : "(short row)";
}

}  // namespace

TEST(Sysfs, LinksJudgedAtTheirLowerEndOnly)
{
    // A root port, a switch (upstream port, downstream port) and a card.
    const char* rp = "pci0000:00/0000:00:01.0";
    const std::string us = std::string(rp) + "/0000:01:00.0", ds = us + "/0000:02:00.0", card = ds + "/0000:03:00.0";
    const std::string us2 = ds + "/0000:03:00.0", ds2 = us2 + "/0000:04:00.0", card2 = ds2 + "/0000:05:00.0";
    const char* bridge = "0x060400";
    const char* nvme = "0x010802";
    auto behindSwitch = [&](int rpConfig, int usConfig, int dsConfig, int cardConfig) {
        return std::vector<Function>{{rp, bridge, "8 16 8 16", rpConfig},
                                     {us.c_str(), bridge, "8 16 8 16", usConfig},
                                     {ds.c_str(), bridge, "8 8 8 16", dsConfig},
                                     {card.c_str(), nvme, "8 8 8 8", cardConfig}};
    };
    const std::vector<Verdict> switchVerdicts = {
        {"0000:00:01.0", "Link: 8GT/s x16 (max 8GT/s x16)", '-'},
        {"0000:01:00.0", "Link: 8GT/s x16 (max 8GT/s x16, port 8GT/s x16)", 'w'},
        {"0000:02:00.0", "Link: 8GT/s x8 (max 8GT/s x16)", '-'},
        {"0000:03:00.0", "Link: 8GT/s x8 (max 8GT/s x8, port 8GT/s x16)", 'w'},
    };
    const std::vector<PortCase> cases = {
        {"a x8 card behind a switch's x16 downstream port, no configuration space", behindSwitch(-1, -1, -1, -1),
         switchVerdicts, 0},
        {"the same, the types from the capabilities as root reads them", behindSwitch(4, 5, 6, 0), switchVerdicts, 0},
        {"the same, configuration space read as others read it (64 bytes)", behindSwitch(64, 64, 64, 64),
         switchVerdicts, 0},
        {"a card narrowed behind a downstream port",
         {{rp, bridge, "8 16 8 16"}, {us.c_str(), bridge, "8 16 8 16"}, {ds.c_str(), bridge, "8 4 8 16"},
          {card.c_str(), nvme, "8 4 8 16"}},
         {{"0000:02:00.0", "Link: 8GT/s x4 (max 8GT/s x16)", '-'},
          {"0000:03:00.0", "Link: 8GT/s x4 (max 8GT/s x16, port 8GT/s x16) narrowed", 'n'}},
         1},
        {"the switch's upstream port narrowed against the root port",
         {{rp, bridge, "8 8 8 16"}, {us.c_str(), bridge, "8 8 8 16"}, {ds.c_str(), bridge, "8 16 8 16"},
          {card.c_str(), nvme, "8 16 8 16"}},
         {{"0000:00:01.0", "Link: 8GT/s x8 (max 8GT/s x16)", '-'},
          {"0000:01:00.0", "Link: 8GT/s x8 (max 8GT/s x16, port 8GT/s x16) narrowed", 'n'},
          {"0000:03:00.0", "Link: 8GT/s x16 (max 8GT/s x16, port 8GT/s x16)", 'w'}},
         1},
        {"two switches deep: the ports alternate",
         {{rp, bridge, "8 16 8 16"}, {us.c_str(), bridge, "8 16 8 16"}, {ds.c_str(), bridge, "8 16 8 16"},
          {us2.c_str(), bridge, "8 16 8 16"}, {ds2.c_str(), bridge, "8 4 8 16"}, {card2.c_str(), nvme, "8 4 8 4"}},
         {{"0000:03:00.0", "Link: 8GT/s x16 (max 8GT/s x16, port 8GT/s x16)", 'w'},
          {"0000:04:00.0", "Link: 8GT/s x4 (max 8GT/s x16)", '-'},
          {"0000:05:00.0", "Link: 8GT/s x4 (max 8GT/s x4, port 8GT/s x16)", 'w'}},
         0},
        {"the capability beats the hierarchy: a downstream port right below the root port",
         {{rp, bridge, "8 16 8 16"}, {us.c_str(), bridge, "8 8 8 16", 6}, {ds.c_str(), nvme, "8 8 8 8"}},
         {{"0000:01:00.0", "Link: 8GT/s x8 (max 8GT/s x16)", '-'},
          {"0000:02:00.0", "Link: 8GT/s x8 (max 8GT/s x8, port 8GT/s x16)", 'w'}},
         0},
        {"a downstream port whose maxima are not known (as QEMU's switch shows them)",
         {{rp, bridge, "8 16 8 16"}, {us.c_str(), bridge, "8 16 8 16"}, {ds.c_str(), bridge, "8 1 ? 0"},
          {card.c_str(), nvme, "8 1 8 1"}},
         {{"0000:02:00.0", "Link: 8GT/s x1 (max ? x?)", '-'}, {"0000:03:00.0", "Link: 8GT/s x1 (max 8GT/s x1)", '-'}},
         0},
        {"the parent is an Ethernet function, not a bridge",
         {{"pci0000:00/0000:00:1f.0", "0x020000", "8 16 8 16"}, {"pci0000:00/0000:00:1f.0/0000:05:00.0", nvme, "8 4 8 16"}},
         {{"0000:05:00.0", "Link: 8GT/s x4 (max 8GT/s x16)", '-'}},
         0},
        {"the parent is a host bridge",
         {{"pci0000:00/0000:00:00.0", "0x060000", "8 16 8 16"}, {"pci0000:00/0000:00:00.0/0000:05:00.0", nvme, "8 4 8 16"}},
         {{"0000:05:00.0", "Link: 8GT/s x4 (max 8GT/s x16)", '-'}},
         0},
        {"a real path longer than the buffer names no parent",
         {{rp, bridge, "8 16 8 16"}, {us.c_str(), bridge, "8 16 8 16"}, {ds.c_str(), bridge, "8 8 8 8"},
          {card.c_str(), nvme, "8 8 8 16"}},
         {{"0000:03:00.0", "Link: 8GT/s x8 (max 8GT/s x16)", '-'}},
         0, "0000:03:00.0"},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.what);
        SysTree tree;
        for (const Function& f : c.functions) {
            MakeFunction(tree, f);
            if (c.padded && std::string(f.path).find(c.padded) != std::string::npos) PadLink(tree, f.path);
        }
        std::vector<DeviceRecord> listed, read;
        std::string error;
        ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Pci, ListingFields(true), listed, error)) << error;
        ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Pci, DocumentFields(DocumentFormat::Prometheus), read, error))
            << error;
        ASSERT_EQ(read.size(), c.functions.size());
        const std::string listing = FormatDeviceList(listed, true);
        const std::vector<NamedDevice> details = LinuxNamedDevices(read);
        const std::string csv = FormatCsvReport(details, false);
        const std::string metrics = FormatPrometheus(details, ScanFingerprints{}, ScanHealth{true, true, 1});
        for (const Verdict& v : c.verdicts) {
            SCOPED_TRACE(v.address);
            EXPECT_EQ(LineOf(listing, std::string(v.address).substr(5) + " ", "Link:"), v.line) << listing;
            size_t index = 0;
            while (index < read.size() && read[index].address != v.address) ++index;
            if (index == read.size()) {
                ADD_FAILURE() << "not read";
                continue;
            }
            const std::string json = JsonDeviceObject(details[index]);
            const char* narrowed = v.judged == 'n' ? "\"narrowed\": true}" : v.judged == 'w' ? "\"narrowed\": false}"
                                                                                             : "\"narrowed\": null}";
            EXPECT_NE(json.find(narrowed), std::string::npos) << json;
            const char* flag = v.judged == 'n' ? "true" : v.judged == 'w' ? "false" : "";
            EXPECT_EQ(CsvColumn(csv, v.address, "link_narrowed"), flag);
            const std::string series = "halvane_pcie_link_narrowed{bus=\"pci\",address=\"" + std::string(v.address) +
                                       "\",vendor_id=\"8086\",device_id=\"1234\"} ";
            const size_t at = metrics.find(series);
            if (v.judged == '-') {
                EXPECT_EQ(at, std::string::npos) << metrics;
            } else {
                EXPECT_NE(at, std::string::npos) << metrics;
                if (at != std::string::npos) {
                    EXPECT_EQ(metrics.substr(at, series.size() + 2), series + (v.judged == 'n' ? "1\n" : "0\n")) << metrics;
                }
            }
        }
        EXPECT_NE(metrics.find("halvane_devices_with_fault{bus=\"pci\"} " + std::to_string(c.faults) + "\n"),
                  std::string::npos)
            << metrics;
    }
}

// The kernel keeps its AER totals in 64 bits: every total up to 2^64 - 1 is
// kept as it is, in the JSON document as an integer, in the metrics, the
// CSV and -lv as its digits; what is beyond, or no number, is not known.
TEST(Sysfs, AerTotalsKeepEvery64BitValue)
{
    struct Case {
        const char* total;  // the TOTAL_ERR_COR line's number
        const char* kept;   // as every output writes it, or "" for not known
    };
    const Case cases[] = {
        {"4294967295", "4294967295"},
        {"4294967296", "4294967296"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", ""},
        {"99999999999999999999", ""},
        {"184467440737095516150", ""},
        {"-1", ""},
        {"0x10", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        SysTree tree;
        tree.PciAt("pci0000:00/0000:00:1c.0", "0x8086", "0xa110", "0x060400");
        tree.PciAt("pci0000:00/0000:00:1c.0/0000:02:00.0", "0x8086", "0x1533", "0x020000");
        for (const auto& [path, bytes] : Link("8.0 GT/s PCIe", "4", "8.0 GT/s PCIe", "4", "8.0 GT/s PCIe", "4"))
            tree.Write(path, bytes);
        tree.Write(std::string(Card) + "/aer_dev_correctable", std::string("RxErr 0\nTOTAL_ERR_COR ") + c.total + "\n");
        tree.Write(std::string(Card) + "/aer_dev_nonfatal", "TOTAL_ERR_NONFATAL 0\n");
        tree.Write(std::string(Card) + "/aer_dev_fatal", "TOTAL_ERR_FATAL 0\n");
        std::vector<DeviceRecord> pci;
        std::string error;
        ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Pci, ListingFields(true), pci, error)) << error;
        ASSERT_EQ(pci.size(), 2u);
        const bool known = *c.kept != '\0';
        EXPECT_EQ(LineOf(FormatDeviceList(pci, true), "02:00.0", "AER "),
                  std::string("AER errors: ") + (known ? std::string("correctable ") + c.kept + ", " : "") +
                      "non-fatal 0, fatal 0");
        const std::vector<NamedDevice> details = LinuxNamedDevices(pci);
        const nlohmann::json device = nlohmann::json::parse(JsonDeviceObject(details[1]));
        const nlohmann::json& correctable = device["aer"]["correctable"];
        if (known) {
            EXPECT_TRUE(correctable.is_number_unsigned()) << correctable.dump();
            if (correctable.is_number_unsigned()) EXPECT_EQ(std::to_string(correctable.get<uint64_t>()), c.kept);
        } else {
            EXPECT_TRUE(correctable.is_null()) << correctable.dump();
        }
        EXPECT_EQ(CsvColumn(FormatCsvReport(details, false), "0000:02:00.0", "aer_correctable"), c.kept);
        const std::string metrics = FormatPrometheus(details, ScanFingerprints{}, ScanHealth{true, true, 1});
        const std::string series = "halvane_pcie_aer_errors_total{bus=\"pci\",address=\"0000:02:00.0\",vendor_id=\"8086\","
                                   "device_id=\"1533\",severity=\"correctable\"} ";
        if (known) EXPECT_NE(metrics.find(series + c.kept + "\n"), std::string::npos) << metrics;
        else EXPECT_EQ(metrics.find(series), std::string::npos) << metrics;
    }
}

// Whether a USB device's port could do better is known only from the port
// the kernel links it to: a folder of the same tree named after its hub and
// port, in that hub's interface folder. Each case its own tree, the device
// (USB 3, at 480M) at 2-1 or behind a hub at 2-1.4.
TEST(Sysfs, UsbPortKnownOnlyWhereItIsTheDevicesOwn)
{
    struct Case {
        const char* what;
        const char* device;
        const char* target;               // its port link's target; "@" starts a path in another tree
        std::vector<std::string> folders, files;  // made first
        const char* peer;                 // the port folder's peer link target, or null
        const char* json;                 // portCouldDoBetter
    };
    const Case cases[] = {
        {"its port on the root hub, USB 2 only", "2-1", "../2-0:1.0/usb2-port1", {"bus/usb/devices/2-0:1.0/usb2-port1"}, {},
         nullptr, "false"},
        {"with a SuperSpeed peer", "2-1", "../2-0:1.0/usb2-port1",
         {"bus/usb/devices/2-0:1.0/usb2-port1", "bus/usb/devices/3-0:1.0/usb3-port1"}, {}, "../../3-0:1.0/usb3-port1", "true"},
        {"its port on a hub", "2-1.4", "../2-1:1.0/2-1-port4", {"bus/usb/devices/2-1:1.0/2-1-port4"}, {}, nullptr, "false"},
        {"as the kernel lays it out, beyond the bus folder", "2-1", "../../../../devices/usb2/2-0:1.0/usb2-port1",
         {"devices/usb2/2-0:1.0/usb2-port1"}, {}, nullptr, "false"},
        {"a dangling link", "2-1", "../2-0:1.0/usb2-port1", {}, {}, nullptr, "null"},
        {"a link to itself", "2-1", "port", {}, {}, nullptr, "null"},
        {"a loop of two links", "2-1", "../2-1/loop", {}, {}, nullptr, "null"},
        {"a file", "2-1", "../2-0:1.0/usb2-port1", {"bus/usb/devices/2-0:1.0"}, {"bus/usb/devices/2-0:1.0/usb2-port1"},
         nullptr, "null"},
        {"out of the tree", "2-1", "@/2-0:1.0/usb2-port1", {}, {}, nullptr, "null"},
        {"another port's folder", "2-1", "../2-0:1.0/usb2-port2", {"bus/usb/devices/2-0:1.0/usb2-port2"}, {}, nullptr, "null"},
        {"another hub's port", "2-1.4", "../2-0:1.0/usb2-port4", {"bus/usb/devices/2-0:1.0/usb2-port4"}, {}, nullptr, "null"},
        {"not in a hub's interface folder", "2-1", "../../../../ports/usb2-port1", {"ports/usb2-port1"}, {}, nullptr, "null"},
        {"the tree's root", "2-1", "../../../..", {}, {}, nullptr, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SysTree tree, elsewhere;
        elsewhere.MakeFolder("2-0:1.0/usb2-port1");
        const std::string dir = "bus/usb/devices/" + std::string(c.device);
        tree.Usb(c.device, "0781", "5581");
        tree.Write(dir + "/version", " 3.20\n");
        tree.Write(dir + "/speed", "480\n");
        for (const std::string& folder : c.folders) tree.MakeFolder(folder);
        for (const std::string& file : c.files) tree.Write(file, "");
        const std::string target = c.target[0] == '@' ? elsewhere.root + (c.target + 1) : c.target;
        ASSERT_EQ(symlink(target.c_str(), (tree.root + "/" + dir + "/port").c_str()), 0);
        if (target == "../2-1/loop") ASSERT_EQ(symlink("../2-1/port", (tree.root + "/" + dir + "/loop").c_str()), 0);
        if (c.peer) ASSERT_EQ(symlink(c.peer, (tree.root + "/" + c.folders[0] + "/peer").c_str()), 0);
        std::vector<DeviceRecord> usb;
        std::string error;
        ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Usb, DocumentFields(DocumentFormat::Json), usb, error)) << error;
        ASSERT_EQ(usb.size(), 1u);
        const std::string json = JsonDeviceObject(LinuxNamed(usb[0]));
        EXPECT_NE(json.find("\"belowCapability\": true, \"portCouldDoBetter\": " + std::string(c.json) + ","), std::string::npos)
            << json;
        const std::string metrics = FormatPrometheus(LinuxNamedDevices(usb), ScanFingerprints{}, ScanHealth{true, true, 1});
        const bool series = metrics.find("halvane_usb_port_could_do_better{") != std::string::npos;
        EXPECT_EQ(series, std::string(c.json) != "null") << metrics;
        ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Usb, ListingFields(true), usb, error)) << error;
        const std::string line = LineOf(FormatDeviceList(usb, true), std::string(c.device) + " ", "USB version:");
        EXPECT_EQ(line.find("USB 2 only") != std::string::npos, std::string(c.json) == "false") << line;
    }
}
