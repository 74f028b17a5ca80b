// A device's place in the device tree and its module's version, read from
// made-up sysfs trees: what the kernel makes, and what a copied or forged
// tree may hold instead.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "discovery/linux/sysfs_devices.h"
#include "discovery/linux/sysfs_identity.h"
#include "sys_tree.h"

namespace {

const char Pci[] = "bus/pci/devices";
const char Usb[] = "bus/usb/devices";

void Link(const SysTree& tree, const std::string& target, const std::string& relative)
{
    unlink((tree.root + "/" + relative).c_str());
    ASSERT_EQ(symlink(target.c_str(), (tree.root + "/" + relative).c_str()), 0) << relative;
}

std::string Shown(const std::optional<std::string>& value)
{
    return value ? "\"" + *value + "\"" : "not known";
}

TEST(SysfsDevicePath, KernelLinksGiveTheDevicePath)
{
    SysTree tree;
    tree.PciAt("pci0000:00/0000:00:1f.2", "0x8086", "0x2922", "0x010601");
    tree.PciAt("pci0000:00/0000:00:1c.0/0000:02:00.0", "0x8086", "0x10d3", "0x020000");
    tree.PciAt("pci0000:00/0000:00:14.0", "0x8086", "0x7ae0", "0x0c0330");
    for (const char* usb : {"usb1", "usb1/1-1", "usb1/1-1/1-1.4"})
        tree.MakeFolder(std::string("devices/pci0000:00/0000:00:14.0/") + usb);
    tree.MakeFolder(Usb);
    Link(tree, "../../../devices/pci0000:00/0000:00:14.0/usb1", std::string(Usb) + "/usb1");
    Link(tree, "../../../devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4", std::string(Usb) + "/1-1.4");
    // A target the kernel would not write, but that still names the folder.
    Link(tree, ".././../../devices/pci0000:00/0000:00:14.0/usb1/../usb1//1-1/", std::string(Usb) + "/1-1");
    const struct {
        const char* list;
        const char* name;
        const char* path;
    } cases[] = {
        {Pci, "0000:00:1f.2", "/devices/pci0000:00/0000:00:1f.2"},
        {Pci, "0000:02:00.0", "/devices/pci0000:00/0000:00:1c.0/0000:02:00.0"},
        {Usb, "usb1", "/devices/pci0000:00/0000:00:14.0/usb1"},
        {Usb, "1-1", "/devices/pci0000:00/0000:00:14.0/usb1/1-1"},
        {Usb, "1-1.4", "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4"},
    };
    for (const auto& c : cases) EXPECT_EQ(Shown(SysfsDevicePath(tree.root, c.list, c.name)), Shown(c.path)) << c.name;
    // The root as the user may write it: with a trailing slash.
    EXPECT_EQ(Shown(SysfsDevicePath(tree.root + "/", Pci, "0000:00:1f.2")), "\"/devices/pci0000:00/0000:00:1f.2\"");
}

// What is not the kernel's link into the tree below devices/ is not known,
// never a path outside the tree nor a cut-short one.
TEST(SysfsDevicePath, AnythingElseIsNotKnown)
{
    SysTree tree, outside;
    const std::string real = "devices/pci0000:00/0000:00:1f.2";
    tree.PciAt("pci0000:00/0000:00:1f.2", "0x8086", "0x2922", "0x010601");
    tree.Pci("0000:00:00.0", "0x8086", "0x1237");  // a folder, no link
    tree.MakeFolder("devices/pci0000:00/loop");
    Link(tree, "self", "devices/pci0000:00/loop/self");
    // The same folder as the kernel's link, written longer than any the
    // kernel makes: not taken, rather than taken cut short.
    std::string longWay = "../../../" + real;
    while (longWay.size() <= DevicePathLimit) longWay += "/.";
    const struct {
        const char* name;
        std::string target;  // empty: no link made
    } cases[] = {
        {"0000:00:00.0", ""},
        {"missing", ""},
        {"above", "../../../../../etc"},
        {"outside", outside.root},
        {"sys", "/sys/devices/pci0000:00/0000:00:1f.2"},
        {"bus", "../../../bus/pci"},
        {"devices", "../../../devices"},
        {"gone", "../../../devices/pci0000:00/0000:00:1f.7"},
        {"loop", "../../../devices/pci0000:00/loop/self"},
        {"itself", "itself"},
        {"file", "../../../" + real + "/vendor"},
        {"long", longWay},
        {"..", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        if (!c.target.empty()) Link(tree, c.target, std::string(Pci) + "/" + c.name);
        EXPECT_EQ(Shown(SysfsDevicePath(tree.root, Pci, c.name)), "not known") << c.name << " -> " << c.target;
    }
    // The long link does lead to the device: only its length refuses it.
    char resolved[PATH_MAX];
    ASSERT_NE(realpath((tree.root + "/" + Pci + "/long").c_str(), resolved), nullptr);
    char expected[PATH_MAX];
    ASSERT_NE(realpath((tree.root + "/" + real).c_str(), expected), nullptr);
    EXPECT_STREQ(resolved, expected);
    // An absolute link counts where it lies under the root given.
    Link(tree, tree.root + "/" + real, std::string(Pci) + "/absolute");
    EXPECT_EQ(Shown(SysfsDevicePath(tree.root, Pci, "absolute")), "\"/devices/pci0000:00/0000:00:1f.2\"");
}

// A tree inside a folder that holds the same names: a target that climbs
// out of the root, or an absolute one read against a relative root, leads
// to the outer folder (or nowhere), never to the tree's own device.
TEST(SysfsDevicePath, TargetsOutOfTheRootAreNotKnown)
{
    SysTree outer;
    const std::string device = "devices/pci0000:00/0000:00:1f.2";
    outer.MakeFolder(device);
    outer.MakeFolder("inner/" + device);
    outer.MakeFolder(std::string("inner/") + Pci);
    const std::string root = outer.root + "/inner";
    Link(outer, "../../../../" + device, std::string("inner/") + Pci + "/up");
    Link(outer, "/inner/" + device, std::string("inner/") + Pci + "/absolute");
    EXPECT_EQ(Shown(SysfsDevicePath(root, Pci, "up")), "not known");
    EXPECT_EQ(Shown(SysfsDevicePath(root, Pci, "absolute")), "not known");
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(outer.root.c_str()), 0);
    EXPECT_EQ(Shown(SysfsDevicePath("inner", Pci, "absolute")), "not known");
    Link(outer, "../../../" + device, std::string("inner/") + Pci + "/0000:00:1f.2");
    EXPECT_EQ(Shown(SysfsDevicePath("inner", Pci, "0000:00:1f.2")), "\"/devices/pci0000:00/0000:00:1f.2\"");
    ASSERT_EQ(chdir(here), 0);
}

// This machine's own links, where it has any: each entry gives the folder
// the kernel resolves it to.
TEST(SysfsDevicePath, ThisMachineAgreesWithTheKernel)
{
    int checked = 0;
    for (const char* list : {Pci, Usb}) {
        DIR* dir = opendir((std::string("/sys/") + list).c_str());
        if (!dir) continue;
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            char resolved[PATH_MAX];
            if (!realpath(("/sys/" + std::string(list) + "/" + name).c_str(), resolved)) continue;
            EXPECT_EQ(Shown(SysfsDevicePath("/sys", list, name)), Shown(std::string(resolved).substr(4))) << name;
            ++checked;
        }
        closedir(dir);
    }
    if (!checked) GTEST_SKIP() << "no PCI or USB device in /sys here";
}

TEST(SysfsModuleVersion, TheBoundModulesVersionFile)
{
    SysTree tree;
    auto module = [&](const std::string& name, const std::optional<std::string>& version) {
        tree.MakeFolder("module/" + name);
        if (version) tree.Write("module/" + name + "/version", *version);
    };
    auto driver = [&](const std::string& name, const std::string& moduleTarget) {
        tree.MakeFolder("bus/pci/drivers/" + name);
        if (!moduleTarget.empty()) Link(tree, moduleTarget, "bus/pci/drivers/" + name + "/module");
    };
    module("e1000e", std::string("3.2.6-k\n"));
    driver("e1000e", "../../../../module/e1000e");
    // The driver's folder is named apart from its module's.
    module("xhci_pci", std::string("0.9\n"));
    module("xhci_hcd", std::string("wrong\n"));
    driver("xhci_hcd", "../../../../module/xhci_pci");
    // Built in: no module link, though a module folder of its name exists.
    module("ahci", std::string("3.0\n"));
    driver("ahci", "");
    module("nvme", std::nullopt);
    driver("nvme", "../../../../module/nvme");
    module("two", std::string("1.2\nsecond line\n"));
    driver("two", "../../../../module/two");
    module("raw", std::string("\x1b]0;title\x07 1.0 \xff\xc2\x9b\n"));
    driver("raw", "../../../../module/raw");
    module("empty", std::string(""));
    driver("empty", "../../../../module/empty");
    module("blank", std::string("\n\n"));
    driver("blank", "../../../../module/blank");
    module("long", std::string(ModuleVersionLimit + 1, '1') + "\n");
    driver("long", "../../../../module/long");
    module("fits", std::string(ModuleVersionLimit - 1, '2') + "\n");
    driver("fits", "../../../../module/fits");
    module("linked", std::nullopt);
    Link(tree, "../e1000e/version", "module/linked/version");
    driver("linked", "../../../../module/linked");
    module("refused", std::string("1\n"));
    ASSERT_TRUE(tree.Unreadable("module/refused/version"));
    driver("refused", "../../../../module/refused");
    driver("dotdot", "../../../../module/..");
    // A module folder that is itself a link leads out of the tree.
    SysTree outside;
    outside.Write("version", "outside\n");
    Link(tree, outside.root, "module/elsewhere");
    driver("elsewhere", "../../../../module/elsewhere");
    // Through a device's driver link, as a reader reaches it.
    tree.PciAt("pci0000:00/0000:00:19.0", "0x8086", "0x10d3", "0x020000");
    Link(tree, "../../../bus/pci/drivers/e1000e", "devices/pci0000:00/0000:00:19.0/driver");

    const struct {
        std::string driverFolder;
        std::optional<std::string> version;
    } cases[] = {
        {"bus/pci/drivers/e1000e", std::string("3.2.6-k")},
        {"bus/pci/devices/0000:00:19.0/driver", std::string("3.2.6-k")},
        {"bus/pci/drivers/xhci_hcd", std::string("0.9")},
        {"bus/pci/drivers/ahci", std::nullopt},
        {"bus/pci/drivers/nvme", std::nullopt},
        {"bus/pci/drivers/two", std::string("1.2")},
        {"bus/pci/drivers/raw", std::string("\x1b]0;title\x07 1.0 \xff\xc2\x9b")},
        {"bus/pci/drivers/empty", std::nullopt},
        {"bus/pci/drivers/blank", std::nullopt},
        {"bus/pci/drivers/long", std::nullopt},
        {"bus/pci/drivers/fits", std::string(ModuleVersionLimit - 1, '2')},
        {"bus/pci/drivers/linked", std::nullopt},
        {"bus/pci/drivers/refused", std::nullopt},
        {"bus/pci/drivers/dotdot", std::nullopt},
        {"bus/pci/drivers/elsewhere", std::nullopt},
        {"bus/pci/drivers/missing", std::nullopt},
        {"bus/pci/devices/0000:00:00.0/driver", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(SysfsModuleVersion(tree.root, c.driverFolder)), Shown(c.version)) << c.driverFolder;
}

// The reader fills a device's path and its driver's module version only
// when asked: a function the kernel links into the device tree has a path,
// a copied folder none; a driver that is a module with a version gives it to
// every device it drives, a built-in one (no module link) and an unbound
// device give none.
TEST(SysfsDevicePath, TheReaderFillsThemWhenAsked)
{
    SysTree tree;
    tree.PciAt("pci0000:00/0000:00:19.0", "0x8086", "0x10d3", "0x020000", "e1000e");
    tree.PciAt("pci0000:00/0000:00:1a.0", "0x8086", "0x10d3", "0x020000", "e1000e");
    tree.PciAt("pci0000:00/0000:00:1f.2", "0x8086", "0x2922", "0x010601", "ahci");
    tree.PciAt("pci0000:00/0000:00:1f.3", "0x8086", "0x2930", "0x0c0500");
    tree.Pci("0000:00:02.0", "0x1234", "0x1111", false);
    tree.MakeFolder("module/e1000e");
    tree.Write("module/e1000e/version", "3.2.6-k\n");
    Link(tree, "../../../module/e1000e", "bus/drivers/e1000e/module");
    tree.MakeFolder("module/ahci");  // built in: its folder, no link to it
    tree.Write("module/ahci/version", "3.0\n");
    const std::string usb = "devices/pci0000:00/0000:00:14.0/usb1/1-1";
    tree.MakeFolder(usb);
    tree.Write(usb + "/idVendor", "046d\n");
    tree.Write(usb + "/idProduct", "c52b\n");
    tree.MakeFolder(Usb);
    Link(tree, "../../../" + usb, std::string(Usb) + "/1-1");
    tree.Bind(usb, "usb");

    const struct {
        DeviceKind bus;
        const char* address;
        std::optional<std::string> instanceId, driverVersion;
    } cases[] = {
        {DeviceKind::Pci, "0000:00:02.0", std::nullopt, std::nullopt},
        {DeviceKind::Pci, "0000:00:19.0", std::string("/devices/pci0000:00/0000:00:19.0"), std::string("3.2.6-k")},
        {DeviceKind::Pci, "0000:00:1a.0", std::string("/devices/pci0000:00/0000:00:1a.0"), std::string("3.2.6-k")},
        {DeviceKind::Pci, "0000:00:1f.2", std::string("/devices/pci0000:00/0000:00:1f.2"), std::nullopt},
        {DeviceKind::Pci, "0000:00:1f.3", std::string("/devices/pci0000:00/0000:00:1f.3"), std::nullopt},
        {DeviceKind::Usb, "1-1", std::string("/" + usb), std::nullopt},
    };
    for (const DeviceFields fields : {DeviceFields(FieldIds), DeviceFields(FieldInstanceId | FieldDriverPackage)}) {
        const bool asked = fields != FieldIds;
        SCOPED_TRACE(asked ? "asked" : "not asked");
        PerBus<std::vector<DeviceRecord>> read;
        std::string error;
        for (const DeviceKind bus : {DeviceKind::Pci, DeviceKind::Usb})
            ASSERT_TRUE(ReadSysfsDevices(tree.root, bus, fields, read[bus], error)) << error;
        ASSERT_EQ(read[DeviceKind::Pci].size() + read[DeviceKind::Usb].size(), sizeof cases / sizeof cases[0]);
        size_t index[2] = {0, 0};
        for (const auto& c : cases) {
            const DeviceRecord& d = read[c.bus][index[int(c.bus)]++];
            ASSERT_EQ(*d.address, c.address);
            EXPECT_EQ(Shown(d.instanceId), Shown(asked ? c.instanceId : std::nullopt)) << c.address;
            EXPECT_EQ(Shown(d.driverVersion), Shown(asked ? c.driverVersion : std::nullopt)) << c.address;
            // The driver is read to find its module, and then shown too.
            EXPECT_EQ(d.driver.has_value(), asked && c.address != std::string("0000:00:02.0") &&
                                                 c.address != std::string("0000:00:1f.3"))
                << c.address;
            EXPECT_FALSE(d.driverDate || d.driverProvider) << "sysfs keeps no driver date or provider";
        }
    }
}

}  // namespace
