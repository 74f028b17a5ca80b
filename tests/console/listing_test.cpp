// The device listing, tree and filters over a made-up machine: a PCI bridge
// with a network card behind it, a SATA controller with a programming
// interface, and two USB buses with a hub, composite and class-0 devices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "console/console_app.h"
#include "console/device_filter.h"
#include "console/device_listing.h"
#include "run_report.h"
#include "sys_tree.h"
#include "tests/common/id_lists.h"

namespace {

struct Machine {
    SysTree tree;
    Machine()
    {
        std::string dir = tree.PciAt("pci0000:00/0000:00:00.0", "0x8086", "0x29c0", "0x060000");
        tree.Write(dir + "/revision", "0x02\n");
        dir = tree.PciAt("pci0000:00/0000:00:1c.0", "0x8086", "0x2940", "0x060400", "pcieport");
        dir = tree.PciAt("pci0000:00/0000:00:1c.0/0000:02:00.0", "0x8086", "0x10d3", "0x020000", "e1000e");
        tree.Write(dir + "/subsystem_vendor", "0x103c\n");
        tree.Write(dir + "/subsystem_device", "0x3250\n");
        dir = tree.PciAt("pci0000:00/0000:00:1f.2", "0x8086", "0x2922", "0x010601", "ahci");
        tree.Write(dir + "/subsystem_vendor", "0x1af4\n");
        tree.Write(dir + "/subsystem_device", "0x1100\n");
        tree.Write(dir + "/revision", "0x02\n");

        tree.UsbDevice("usb1", "1d6b", "0002", "09", "480", "usb", {"09:hub"});
        tree.UsbDevice("usb2", "1d6b", "0003", "09", "5000", "usb", {"09:hub"});
        dir = tree.UsbDevice("1-1", "046d", "c52b", "00", "12", "usb", {"03:usbhid", "03:usbhid", "03:"});
        tree.Write(dir + "/manufacturer", "Logitech\n");
        tree.Write(dir + "/product", "USB Receiver\n");
        tree.UsbDevice("1-2", "05e3", "0608", "09", "480", "usb", {"09:hub"});
        tree.UsbDevice("1-2.10", "0781", "5567", "00", "480", nullptr, {"08:"});
        tree.UsbDevice("1-2.4", "046d", "c52b", "00", "1.5", "usb", {"03:usbhid"});
    }
};

std::string RunTool(const std::vector<std::string>& args, int& code)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    code = RunHalvaneReport(args, out, err);
    std::string text;
    for (std::FILE* stream : {err, out}) {
        std::rewind(stream);
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) text.append(chunk, got);
        std::fclose(stream);
    }
    return text;
}

const char Pci00[] = "0000:00:00.0 Host bridge [0600]: {pci:8086} {pci:8086:29c0} [8086:29c0] (rev 02), driver: (none)\n";
const char Pci1c[] = "0000:00:1c.0 PCI bridge [0604]: {pci:8086} {pci:8086:2940} [8086:2940], driver: pcieport\n";
const char Pci1f[] = "0000:00:1f.2 SATA controller [0106]: {pci:8086} {pci:8086:2922} [8086:2922] (rev 02), subsystem: {pci:1af4} QEMU Virtual Machine, driver: ahci\n";
const char Pci02[] = "0000:02:00.0 Ethernet controller [0200]: {pci:8086} {pci:8086:10d3} [8086:10d3], subsystem: {pci:103c} NC112T PCI Express single Port Gigabit Server Adapter, driver: e1000e\n";
const char Usb1[] = "usb1 Hub [09]: {usb:1d6b} {usb:1d6b:0002} [1d6b:0002] (rev 1.00), speed: 480M, driver: usb\n";
const char Usb11[] = "1-1 Human Interface Device [03]: {usb:046d} {usb:046d:c52b} [046d:c52b] (rev 1.00), speed: 12M, driver: usb\n";
const char Usb12[] = "1-2 Hub [09]: {usb:05e3} {usb:05e3:0608} [05e3:0608] (rev 1.00), speed: 480M, driver: usb\n";
const char Usb124[] = "1-2.4 Human Interface Device [03]: {usb:046d} {usb:046d:c52b} [046d:c52b] (rev 1.00), speed: 1.5M, driver: usb\n";
const char Usb1210[] = "1-2.10 Mass Storage [08]: {usb:0781} {usb:0781:5567} [0781:5567] (rev 1.00), speed: 480M, driver: (none)\n";
const char Usb2[] = "usb2 Hub [09]: {usb:1d6b} {usb:1d6b:0003} [1d6b:0003] (rev 1.00), speed: 5000M, driver: usb\n";

TEST(Listing, EveryDeviceInAddressOrder)
{
    Machine m;
    int code = 0;
    const std::string out = RunTool({"-l", "--sys-root", m.tree.root}, code);
    ASSERT_EQ(code, 0) << out;
    EXPECT_EQ(out, FillListedIds(std::string(Pci00) + Pci1c + Pci1f + Pci02 + Usb1 + Usb11 + Usb12 + Usb124 + Usb1210 + Usb2));
}

TEST(Listing, VerboseDetails)
{
    Machine m;
    int code = 0;
    const std::string out = RunTool({"-lv", "-s", "1f.2", "--sys-root", m.tree.root}, code);
    ASSERT_EQ(code, 0) << out;
    EXPECT_EQ(out, FillListedIds(std::string(Pci1f) +
                                 "\tSubsystem: {pci:1af4} QEMU Virtual Machine [1af4:1100]\n"
                                 "\tProgramming interface: AHCI 1.0 [01]\n"));
    const std::string bridged = RunTool({"-v", "--slot=02:", "--sys-root", m.tree.root}, code);
    EXPECT_EQ(bridged, FillListedIds(std::string(Pci02) +
                                     "\tSubsystem: {pci:103c} NC112T PCI Express single Port Gigabit Server Adapter [103c:3250]\n"
                                     "\tUpstream bridge: 0000:00:1c.0\n"));
    const std::string usb = RunTool({"-v", "-s", "1-1", "--sys-root", m.tree.root}, code);
    EXPECT_EQ(usb, FillListedIds(std::string(Usb11)) +
                       "\tManufacturer: Logitech\n"
                       "\tProduct: USB Receiver\n"
                       "\tInterface 1.0: Human Interface Device [030102], driver: usbhid\n"
                       "\tInterface 1.1: Human Interface Device [030102], driver: usbhid\n"
                       "\tInterface 1.2: Human Interface Device [030102], driver: (none)\n");
}

// The strings are the device's own: one that carries an escape sequence, a
// bell or a line break must neither drive the terminal nor make up lines.
TEST(Listing, DeviceStringsStayOnTheirLines)
{
    Machine m;
    const std::string dir = "bus/usb/devices/1-1";
    m.tree.Write(dir + "/manufacturer", "Evil\x1b[2J\x1b]0;title\x07" "Corp\nInterface 9.9: fake\n");
    m.tree.Write(dir + "/product", "Two\r\nLines\tand a tab\n");
    int code = 0;
    const std::string usb = RunTool({"-v", "-s", "1-1", "--sys-root", m.tree.root}, code);
    ASSERT_EQ(code, 0) << usb;
    EXPECT_EQ(usb, FillListedIds(std::string(Usb11)) +
                       "\tManufacturer: Evil\\x1b[2J\\x1b]0;title\\x07Corp\\x0aInterface 9.9: fake\n"
                       "\tProduct: Two\\x0d\\x0aLines\\x09and a tab\n"
                       "\tInterface 1.0: Human Interface Device [030102], driver: usbhid\n"
                       "\tInterface 1.1: Human Interface Device [030102], driver: usbhid\n"
                       "\tInterface 1.2: Human Interface Device [030102], driver: (none)\n");
}

TEST(Listing, Filters)
{
    Machine m;
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {{"-d", "046d:c52b"}, std::string(Usb11) + Usb124},
        {{"-d", "8086:"}, std::string(Pci00) + Pci1c + Pci1f + Pci02},
        {{"-d", ":0608"}, Usb12},
        {{"-d", ":"}, std::string(Pci00) + Pci1c + Pci1f + Pci02 + Usb1 + Usb11 + Usb12 + Usb124 + Usb1210 + Usb2},
        {{"-d", "8086:", "--bus", "usb"}, ""},
        {{"--bus", "pci", "-d", "8086:10D3"}, Pci02},
        {{"-s", "0000:00:1c.0"}, Pci1c},
        {{"-s", "00:"}, std::string(Pci00) + Pci1c + Pci1f},
        {{"-s", ".2"}, Pci1f},
        {{"-s", "1:00.0"}, ""},
        {{"-s", "*:*.0"}, std::string(Pci00) + Pci1c + Pci02},
        {{"-s", "1-2"}, std::string(Usb12) + Usb124 + Usb1210},
        {{"-s", "1-"}, std::string(Usb1) + Usb11 + Usb12 + Usb124 + Usb1210},
        {{"-s", "usb2"}, Usb2},
        {{"-s", "1-2.1"}, ""},  // not a prefix of 1-2.10
        {{"--bus=usb", "-s", "1-2.4"}, Usb124},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--sys-root", m.tree.root});
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        int code = 0;
        EXPECT_EQ(RunTool(args, code), FillListedIds(c.expected));
        EXPECT_EQ(code, 0);
    }
}

TEST(Listing, BadFiltersAndCombinations)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"-d", "8086"}, "-d wants [VENDOR]:[DEVICE] in hexadecimal, not '8086'"},
        {{"-d", "1:2:3"}, "not '1:2:3'"},
        {{"-d", "g086:"}, "not 'g086:'"},
        {{"-d", "10000:"}, "not '10000:'"},
        {{"-s", "100:00.0"}, "-s wants a PCI address"},
        {{"-s", "00:20.0"}, "not '00:20.0'"},
        {{"-s", "00:1f.8"}, "not '00:1f.8'"},
        {{"-s", "1-x"}, "not '1-x'"},
        {{"-s", "usbx"}, "not 'usbx'"},
        {{"-s", "1-2..3"}, "not '1-2..3'"},
        {{"--bus", "isa"}, "--bus wants pci or usb, not 'isa'"},
        {{"-l", "-t"}, "choose one output"},
        {{"--json", "-d", "8086:"}, "-d, -s and --bus choose devices for --list and --tree only"},
        {{"--prometheus", "--bus", "pci"}, "for --list and --tree only"},
        {{"-v"}, "-v adds detail to --list only"},
        {{"-l", "--crlf"}, "--crlf applies to the text report only"},
        {{"--watch", "--prometheus"}, "--watch --prometheus rewrites a file: give it with -o FILE"},
        {{"--watch", "--prometheus", "-o", "-"}, "give it with -o FILE"},
        {{"--watch", "-o", "out.txt"}, "--watch writes its lines to standard output; -o FILE goes with --prometheus"},
        {{"--watch", "--json", "-o", "x.json"}, "-o FILE goes with --prometheus"},
        {{"--watch", "--prometheus", "-o", "m.prom", "-d", "8086:"}, "for --list and --tree only"},
        {{"--watch", "--crlf"}, "--crlf applies to the text report only"},
        {{"--watch", "--json", "-v"}, "-v adds detail to --list only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        int code = 0;
        const std::string out = RunTool(c.args, code);
        EXPECT_EQ(code, 2);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

TEST(Listing, Tree)
{
    Machine m;
    int code = 0;
    const std::string out = RunTool({"-t", "--sys-root", m.tree.root}, code);
    ASSERT_EQ(code, 0) << out;
    EXPECT_EQ(out, FillListedIds(
              "PCI\n"
              "+- 0000:00:00.0 {pci:8086} {pci:8086:29c0} [8086:29c0], driver: (none)\n"
              "+- 0000:00:1c.0 {pci:8086} {pci:8086:2940} [8086:2940], driver: pcieport\n"
              "|  \\- 0000:02:00.0 {pci:8086} {pci:8086:10d3} [8086:10d3], driver: e1000e\n"
              "\\- 0000:00:1f.2 {pci:8086} {pci:8086:2922} [8086:2922], driver: ahci\n"
              "USB\n"
              "+- Bus 1: usb1 {usb:1d6b} {usb:1d6b:0002} [1d6b:0002], 480M, driver: usb\n"
              "|  +- If 1.0: Hub [09], driver: hub\n"
              "|  +- Port 1: 1-1 {usb:046d} {usb:046d:c52b} [046d:c52b], 12M, driver: usb\n"
              "|  |  +- If 1.0: Human Interface Device [03], driver: usbhid\n"
              "|  |  +- If 1.1: Human Interface Device [03], driver: usbhid\n"
              "|  |  \\- If 1.2: Human Interface Device [03], driver: (none)\n"
              "|  \\- Port 2: 1-2 {usb:05e3} {usb:05e3:0608} [05e3:0608], 480M, driver: usb\n"
              "|     +- If 1.0: Hub [09], driver: hub\n"
              "|     +- Port 4: 1-2.4 {usb:046d} {usb:046d:c52b} [046d:c52b], 1.5M, driver: usb\n"
              "|     |  \\- If 1.0: Human Interface Device [03], driver: usbhid\n"
              "|     \\- Port 10: 1-2.10 {usb:0781} {usb:0781:5567} [0781:5567], 480M, driver: (none)\n"
              "|        \\- If 1.0: Mass Storage [08], driver: (none)\n"
              "\\- Bus 2: usb2 {usb:1d6b} {usb:1d6b:0003} [1d6b:0003], 5000M, driver: usb\n"
              "   \\- If 1.0: Hub [09], driver: hub\n"));
    // A filtered tree keeps what it shows; a device whose hub is left out is a root.
    EXPECT_EQ(RunTool({"-t", "-s", "1-2.4", "--sys-root", m.tree.root}, code),
              FillListedIds("USB\n"
                            "\\- Port 4: 1-2.4 {usb:046d} {usb:046d:c52b} [046d:c52b], 1.5M, driver: usb\n"
                            "   \\- If 1.0: Human Interface Device [03], driver: usbhid\n"));
}

// PCI functions whose real folders make each the parent of the next (or
// whatever parents says: the address of each one's parent, "" for none).
void MakePciParents(SysTree& tree, const std::vector<std::string>& names, const std::vector<std::string>& parents)
{
    tree.MakeFolder("bus/pci/devices");
    tree.MakeFolder("devices/top");
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string above = parents[i].empty() ? "top" : parents[i];
        const std::string real = "devices/" + above;
        mkdir((tree.root + "/" + real).c_str(), 0755);
        const std::string folder = real + "/" + names[i];
        ASSERT_EQ(mkdir((tree.root + "/" + folder).c_str(), 0755), 0) << folder;
        tree.Write(folder + "/uevent", "PCI_ID=8086:1237\nPCI_CLASS=60000\n");
        ASSERT_EQ(symlink(("../../../" + folder).c_str(), (tree.root + "/bus/pci/devices/" + names[i]).c_str()), 0);
    }
}

std::string PciName(size_t i)
{
    char name[32];
    std::snprintf(name, sizeof name, "%08zx:00:00.0", i);
    return name;
}

TEST(Listing, TreeOfAnyDepth)
{
    // Drawn without recursion and cut at 64 levels, so the output stays small
    // however long the chain (it used to grow with the square of the depth
    // and to overflow the stack).
    for (size_t count : {10000u, 100000u}) {
        struct stat shm;
        SysTree tree(stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        std::vector<std::string> names, parents;
        for (size_t i = 0; i < count; ++i) {
            names.push_back(PciName(i));
            parents.push_back(i ? names[i - 1] : "");
        }
        MakePciParents(tree, names, parents);
        int code = 0;
        const std::string out = RunTool({"-t", "--sys-root", tree.root}, code);
        ASSERT_EQ(code, 0) << out.substr(0, 500);
        EXPECT_LT(out.size(), 30000u);
        const std::string line = FillListedIds("00000000:00:00.0 {pci:8086} {pci:8086:1237} [8086:1237], driver: (none)");
        EXPECT_EQ(out.compare(0, 4 + 3 + line.size(), "PCI\n\\- " + line), 0) << out.substr(0, 200);
        EXPECT_NE(out.find(std::string(63 * 3, ' ') + "\\- 0000003f:00:00.0 "), std::string::npos);
        EXPECT_EQ(out.find("00000040:00:00.0"), std::string::npos);
        const std::string cut = std::string(64 * 3, ' ') + "\\- (" + std::to_string(count - 64) +
                                " more devices below, deeper than 64 levels)\n";
        ASSERT_GE(out.size(), cut.size());
        EXPECT_EQ(out.substr(out.size() - cut.size()), cut);
    }
}

TEST(Listing, TreeShowsParentCyclesMarked)
{
    // 1 and 2 are each other's parent, 3 hangs below 2, 4 below 3; 5 is an
    // ordinary root; 6 and 7 make a second cycle; 8 is its own parent.
    SysTree tree;
    MakePciParents(tree, {PciName(1), PciName(2), PciName(3), PciName(4), PciName(5), PciName(6), PciName(7), PciName(8)},
                   {PciName(2), PciName(1), PciName(2), PciName(3), "", PciName(7), PciName(6), PciName(8)});
    int code = 0;
    const std::string out = RunTool({"-t", "--sys-root", tree.root}, code);
    ASSERT_EQ(code, 0) << out;
    const std::string ids = " {pci:8086} {pci:8086:1237} [8086:1237], driver: (none)";
    EXPECT_EQ(out, FillListedIds("PCI\n"
                                 "+- 00000005:00:00.0" + ids + "\n"
                                 "+- 00000008:00:00.0" + ids + "\n"
                                 "+- 00000001:00:00.0" + ids + " (parent cycle)\n"
                                 "|  \\- 00000002:00:00.0" + ids + "\n"
                                 "|     +- (parent cycle: back to 00000001:00:00.0)\n"
                                 "|     \\- 00000003:00:00.0" + ids + "\n"
                                 "|        \\- 00000004:00:00.0" + ids + "\n"
                                 "\\- 00000006:00:00.0" + ids + " (parent cycle)\n"
                                 "   \\- 00000007:00:00.0" + ids + "\n"
                                 "      \\- (parent cycle: back to 00000006:00:00.0)\n"));
}

TEST(Listing, NoDevicesNoLines)
{
    SysTree bare;
    bare.MakeFolder("bus");
    int code = 0;
    EXPECT_EQ(RunTool({"-l", "--sys-root", bare.root}, code), "");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(RunTool({"-t", "--sys-root", bare.root}, code), "");
}

}  // namespace

// A USB device the lists do not know is named by its own strings, as lsusb
// does, in the listing, tree and JSON (marked as its own there); the report,
// metrics and fingerprints keep the tables' view.
TEST(Listing, UnknownUsbDevicesNamedByTheirOwnStrings)
{
    // Preconditions on the lists: vendor 5a5a is unknown, 046d:fffe too.
    ASSERT_FALSE(ListedVendorName(DeviceKind::Usb, 0x5a5a));
    ASSERT_TRUE(ListedVendorName(DeviceKind::Usb, 0x046d));
    ASSERT_FALSE(ListedDeviceName(DeviceKind::Usb, 0x046d, 0xfffe));
    Machine m;
    std::string dir = m.tree.UsbDevice("1-3", "5a5a", "0001", "ff", "12", "usb");
    m.tree.Write(dir + "/manufacturer", "  Acme\x1b[31m Labs\n");
    m.tree.Write(dir + "/product", "Probe\tOne\n");
    dir = m.tree.UsbDevice("1-4", "046d", "fffe", "ff", "12", "usb");
    m.tree.Write(dir + "/manufacturer", "Not Logitech\n");
    m.tree.Write(dir + "/product", " \n");  // blank: the fallback stays
    m.tree.UsbDevice("1-5", "5a5a", "0002", "ff", "12", "usb");  // no strings at all
    const char* const Own = "1-3 Vendor Specific Class [ff]: Acme [31m Labs Probe One [5a5a:0001] (rev 1.00), speed: 12M, driver: usb\n";
    const char* const Half = "1-4 Vendor Specific Class [ff]: {usb:046d} Device [046d:fffe] (rev 1.00), speed: 12M, driver: usb\n";
    const char* const None = "1-5 Vendor Specific Class [ff]: Device [5a5a:0002] (rev 1.00), speed: 12M, driver: usb\n";

    int code = 0;
    EXPECT_EQ(RunTool({"-l", "-s", "1-3", "--sys-root", m.tree.root}, code), Own);
    EXPECT_EQ(RunTool({"-l", "-d", "046d:fffe", "--sys-root", m.tree.root}, code), FillListedIds(Half));
    EXPECT_EQ(RunTool({"-l", "-s", "1-5", "--sys-root", m.tree.root}, code), None);
    const std::string verbose = RunTool({"-lv", "-s", "1-3", "--sys-root", m.tree.root}, code);
    EXPECT_EQ(verbose.substr(0, verbose.find('\n') + 1), Own) << verbose;
    const std::string tree = RunTool({"-t", "-s", "1-3", "--sys-root", m.tree.root}, code);
    EXPECT_EQ(tree, "USB\n\\- Port 3: 1-3 Acme [31m Labs Probe One [5a5a:0001], 12M, driver: usb\n");

    const std::string json = RunTool({"--json", "--sys-root", m.tree.root}, code);
    ASSERT_EQ(code, 0) << json;
    for (const std::string& part : std::vector<std::string>{
             "\"vendorName\": \"Acme [31m Labs\", \"deviceName\": \"Probe One\", \"vendorNameSource\": \"device\", "
             "\"deviceNameSource\": \"device\"",
             FillListedIds("\"vendorName\": \"{usb:046d}\", \"deviceName\": null, \"vendorNameSource\": \"ids\", "
                           "\"deviceNameSource\": null"),
             "\"deviceHex\": \"0002\", \"vendorName\": null, \"deviceName\": null, \"vendorNameSource\": null, "
             "\"deviceNameSource\": null",
             // The device's raw strings stay as they were.
             "\"manufacturer\": \"  Acme\\u001b[31m Labs\", \"product\": \"Probe\\tOne\"",
             // The grouped part holds what the tables hold: nothing.
             "{\"id\": 1, \"name\": null, \"installed\": true}",
         })
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
    const std::string metrics = RunTool({"--prometheus", "--sys-root", m.tree.root}, code);
    EXPECT_NE(metrics.find("address=\"1-3\",vendor_id=\"5a5a\",device_id=\"0001\",vendor=\"\",device=\"\""),
              std::string::npos) << metrics;
    const std::string report = RunTool({"--sys-root", m.tree.root}, code);
    EXPECT_EQ(report.find("Acme"), std::string::npos) << report;
    EXPECT_NE(report.find("ID: 0x5a5a"), std::string::npos) << report;
}

// Hardware of recent machines that only lists of 2026 name (a Wi-Fi card and
// a host bridge of a 2022 notebook, a vendor new to the PCI list, a USB
// headset): the lists the build holds name each, and so do the listing and
// the report.
TEST(Listing, TodaysHardwareIsNamed)
{
    struct Case {
        const char* sysfsPath;  // PCI: under /sys/devices; USB: the port
        DeviceKind bus;
        const char* vendor;
        const char* device;
        const char* classCode;
    };
    const Case cases[] = {
        {"pci0000:00/0000:00:00.0", DeviceKind::Pci, "8086", "4601", "0x060000"},
        {"pci0000:00/0000:00:1c.0", DeviceKind::Pci, "10ec", "b852", "0x028000"},
        {"pci0000:00/0000:00:1d.0", DeviceKind::Pci, "0168", "00ca", "0x070000"},
        {"1-1", DeviceKind::Usb, "0b0e", "0301", "00"},
    };
    SysTree tree;
    for (const Case& c : cases) {
        if (c.bus == DeviceKind::Pci)
            tree.PciAt(c.sysfsPath, (std::string("0x") + c.vendor).c_str(), (std::string("0x") + c.device).c_str(),
                       c.classCode);
        else
            tree.UsbDevice(c.sysfsPath, c.vendor, c.device, c.classCode, "12", "usb", {"01:snd-usb-audio"});
    }
    int code = 0;
    const std::string listing = RunTool({"-l", "--sys-root", tree.root}, code);
    ASSERT_EQ(code, 0) << listing;
    const std::string report = RunTool({"--sys-root", tree.root}, code);
    ASSERT_EQ(code, 0) << report;
    for (const Case& c : cases) {
        const std::string bus = c.bus == DeviceKind::Pci ? "pci" : "usb";
        const uint32_t vendorId = std::stoul(c.vendor, nullptr, 16), deviceId = std::stoul(c.device, nullptr, 16);
        SCOPED_TRACE(bus + " " + c.vendor + ":" + c.device);
        // Names from the lists, not the fallback "ID: 0x...".
        ASSERT_TRUE(ListedVendorName(c.bus, vendorId) && ListedDeviceName(c.bus, vendorId, deviceId));
        const std::string names =
            FillListedIds("{" + bus + ":" + c.vendor + "} {" + bus + ":" + c.vendor + ":" + c.device + "}");
        EXPECT_NE(listing.find(": " + names + " [" + c.vendor + ":" + c.device + "]"), std::string::npos) << listing;
        EXPECT_NE(report.find("[0x" + std::string(c.device) + "] > " + *ListedDeviceName(c.bus, vendorId, deviceId)),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("[0x" + std::string(c.vendor) + "] > " + *ListedVendorName(c.bus, vendorId)),
                  std::string::npos)
            << report;
    }
}

// The NUMA node of a PCI function: shown by -lv, the JSON document (and read
// back by the diff) and CSV; the kernel's -1, a value out of range or no file
// is not known. (read_costs_test.sh: the report, -l and -t never open it.)
TEST(Listing, NumaNodeWhereTheKernelKnowsIt)
{
    const struct {
        const char* file;  // numa_node's contents; null: no file
        const char* verbose;
        const char* json;
        const char* csvEnd;  // the row's end, the instance ID and the driver package not known here
    } cases[] = {
        {"0\n", "\tNUMA node: 0\n", "\"numaNode\": 0,", ",0,,,,,\r\n"},
        {"3\n", "\tNUMA node: 3\n", "\"numaNode\": 3,", ",3,,,,,\r\n"},
        {"-1\n", nullptr, "\"numaNode\": null,", ",,,,,,\r\n"},
        {"99999\n", nullptr, "\"numaNode\": null,", ",,,,,,\r\n"},
        {nullptr, nullptr, "\"numaNode\": null,", ",,,,,,\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        SysTree tree;
        tree.Pci("0000:00:00.0", "0x8086", "0x1237");
        if (c.file) tree.Write("bus/pci/devices/0000:00:00.0/numa_node", c.file);
        const RunResult verbose = RunReport({"--sys-root", tree.root, "-lv"});
        ASSERT_EQ(verbose.code, 0) << verbose.err;
        EXPECT_EQ(verbose.out.find("NUMA node") != std::string::npos, c.verbose != nullptr) << verbose.out;
        if (c.verbose) EXPECT_NE(verbose.out.find(c.verbose), std::string::npos) << verbose.out;
        const RunResult json = RunReport({"--sys-root", tree.root, "--json"});
        ASSERT_EQ(json.code, 0) << json.err;
        EXPECT_NE(json.out.find(c.json), std::string::npos) << json.out;
        const RunResult csv = RunReport({"--sys-root", tree.root, "--csv"});
        EXPECT_NE(csv.out.find(",numa_node,serial,instance_id,"), std::string::npos) << csv.out;
        EXPECT_EQ(csv.out.substr(csv.out.size() - std::string(c.csvEnd).size()), c.csvEnd) << csv.out;
        // The saved document read back by the diff keeps it: against itself,
        // the JSON diff of an added device shows the node as written.
        tree.Write("saved.json", json.out);
        const RunResult same = RunReport({"--diff", tree.root + "/saved.json", "--sys-root", tree.root});
        EXPECT_EQ(same.code, 0) << same.out << same.err;
        SysTree empty;
        empty.MakeFolder("bus/pci/devices");
        tree.Write("empty.json", RunReport({"--sys-root", empty.root, "--json"}).out);
        const RunResult added =
            RunReport({"--diff", tree.root + "/empty.json", tree.root + "/saved.json", "--json"});
        EXPECT_NE(added.out.find(c.json), std::string::npos) << added.out;
    }
}

// The serial number of a USB device: the device's own string, shown by -lv,
// the JSON document and CSV, escaped as every device string is (no control
// character reaches the terminal, no cell starts a spreadsheet formula); an
// empty or missing file is not known. (read_costs_test.sh: the report, -l
// and -t never open it; sanitize_test.sh: a sanitized document has none.)
TEST(Listing, UsbSerialNumberIsTheDevicesOwnString)
{
    const struct {
        const char* file;  // serial's contents; null: no file
        const char* verbose;  // -lv's line; null: none
        const char* json;
        const char* csvEnd;  // the row's end, the instance ID and the driver package not known here
    } cases[] = {
        {"A1B2C3D4\n", "\tSerial: A1B2C3D4\n", "\"serial\": \"A1B2C3D4\",", ",A1B2C3D4,,,,\r\n"},
        {"\n", nullptr, "\"serial\": null,", ",,,,,\r\n"},
        {nullptr, nullptr, "\"serial\": null,", ",,,,,\r\n"},
        {"SN\x1b[2J\x07" "9\nProduct: fake\n", "\tSerial: SN\\x1b[2J\\x079\\x0aProduct: fake\n",
         "\"serial\": \"SN\\u001b[2J\\u00079\\nProduct: fake\",", ",SN\\x1b[2J\\x079\\x0aProduct: fake,,,,\r\n"},
        {"ab\xff\xfe" "cd\n", "\tSerial: ab\\xff\\xfecd\n", "\"serial\": \"ab\\ufffd\\ufffdcd\",", ",ab\\xff\\xfecd,,,,\r\n"},
        {"=HYPERLINK(\"x\")\n", "\tSerial: =HYPERLINK(\"x\")\n", "\"serial\": \"=HYPERLINK(\\\"x\\\")\",",
         ",\"'=HYPERLINK(\"\"x\"\")\",,,,\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        SysTree tree;
        tree.Usb("1-1", "046d", "c52b");
        if (c.file) tree.Write("bus/usb/devices/1-1/serial", c.file);
        const RunResult verbose = RunReport({"--sys-root", tree.root, "-lv"});
        ASSERT_EQ(verbose.code, 0) << verbose.err;
        EXPECT_EQ(verbose.out.find("Serial") != std::string::npos, c.verbose != nullptr) << verbose.out;
        if (c.verbose) {
            EXPECT_NE(verbose.out.find(c.verbose), std::string::npos) << verbose.out;
        }
        const RunResult json = RunReport({"--sys-root", tree.root, "--json"});
        ASSERT_EQ(json.code, 0) << json.err;
        EXPECT_NE(json.out.find(c.json), std::string::npos) << json.out;
        const RunResult csv = RunReport({"--sys-root", tree.root, "--csv"});
        ASSERT_EQ(csv.code, 0) << csv.err;
        EXPECT_NE(csv.out.find(",numa_node,serial,instance_id,"), std::string::npos) << csv.out;
        EXPECT_EQ(csv.out.substr(csv.out.size() - std::string(c.csvEnd).size()), c.csvEnd) << csv.out;
        // The listing without -v does not show it.
        const RunResult plain = RunReport({"--sys-root", tree.root, "-l"});
        EXPECT_EQ(plain.out.find("Serial"), std::string::npos) << plain.out;
        // The diff never compares it (a document saved sanitized has none):
        // the saved document against the machine with another serial is no
        // change.
        tree.Write("saved.json", json.out);
        tree.Write("bus/usb/devices/1-1/serial", "ANOTHER-ONE\n");
        const RunResult same = RunReport({"--diff", tree.root + "/saved.json", "--sys-root", tree.root});
        EXPECT_EQ(same.code, 0) << same.out << same.err;
    }
}
