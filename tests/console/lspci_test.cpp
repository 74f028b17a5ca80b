// This machine's real /sys against lspci naming from the same vendored list.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>

#include "console/console_app.h"
#include "discovery/linux/sysfs_devices.h"
#include "run_report.h"
#include "sys_tree.h"

namespace {

std::string Capture(const std::string& command, int& status)
{
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
    status = pclose(pipe);
    return out;
}

bool IsFallback(const char* name, uint32_t id)
{
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "ID: 0x%04x", id);
    return std::string(name) == fallback;
}

TEST(RealMachine, PciNamesAgreeWithLspci)
{
    int status = 0;
    Capture("command -v lspci >/dev/null 2>&1", status);
    if (status != 0) GTEST_SKIP() << "lspci is not installed (scripts/setup.sh installs pciutils)";
    DeviceRegistry pci(DeviceKind::Pci), usb(DeviceKind::Usb);
    ScanFingerprints prints{};
    std::string error;
    if (!ScanSysfs("/sys", {{&pci, &usb}}, prints, error)) GTEST_SKIP() << "no readable /sys here: " << error;

    // "00:01.0 Class [0c03]: Vendor Device [8086:7020] (rev 01)"
    const std::string listing = Capture("lspci -nn -i '" HALVANE_SOURCE_DIR "/data/pci.ids'", status);
    ASSERT_EQ(status, 0) << listing;
    const std::regex line(R"(^\S+ .*? \[[0-9a-f]{4}\]: (.*) \[([0-9a-f]{4}):([0-9a-f]{4})\]( \(rev [0-9a-f]+\))?( \(prog-if .*\))?$)");
    std::set<std::string> expected;
    size_t lines = 0;
    size_t from = 0;
    while (from < listing.size()) {
        size_t end = listing.find('\n', from);
        if (end == std::string::npos) end = listing.size();
        const std::string text = listing.substr(from, end - from);
        from = end + 1;
        if (text.empty()) continue;
        ++lines;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        expected.insert(m[2].str() + ":" + m[3].str() + " " + m[1].str());
    }

    // lspci's words for names the list lacks: "<vendor> Device", or "Device".
    std::set<std::string> ours;
    for (const VendorGroup* g = pci.firstGroup; g; g = g->next) {
        for (const DeviceNode* n = g->firstDevice; n; n = n->next) {
            char ids[16];
            std::snprintf(ids, sizeof ids, "%04x:%04x", g->vendorId, n->deviceId);
            std::string name;
            if (IsFallback(g->name, g->vendorId)) name = "Device";
            else name = std::string(g->name) + " " + (IsFallback(n->name, n->deviceId) ? "Device" : n->name);
            ours.insert(std::string(ids) + " " + name);
        }
    }
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(lines == 0, pci.groupCount == 0);
    std::printf("compared %zu PCI functions, %zu distinct devices\n", lines, ours.size());
}

}  // namespace

namespace {

// halvane-report -l -v, rewritten into lspci -D -k -nn's layout: the device
// line up to its driver, the subsystem line, the driver. The names are taken
// as they stand: both say "Device" for what the list lacks.
std::string OursAsLspci(const std::string& listing)
{
    std::string out, driver;
    size_t from = 0;
    while (from < listing.size()) {
        size_t end = listing.find('\n', from);
        std::string line = listing.substr(from, end - from);
        from = end + 1;
        if (line[0] != '\t') {
            if (!driver.empty()) out += "\tKernel driver in use: " + driver + "\n";
            size_t at = line.find(", driver: ");
            driver = line.substr(at + 10);
            if (driver == "(none)") driver.clear();
            line = line.substr(0, at);
            at = line.find(", subsystem: ");
            out += line.substr(0, at) + "\n";
        } else if (line.rfind("\tSubsystem: ", 0) == 0) {
            out += line + "\n";
        }
    }
    if (!driver.empty()) out += "\tKernel driver in use: " + driver + "\n";
    return out;
}

TEST(RealMachine, ListingAgreesWithLspci)
{
    int status = 0;
    Capture("command -v lspci >/dev/null 2>&1", status);
    if (status != 0) GTEST_SKIP() << "lspci is not installed (scripts/setup.sh installs pciutils)";
    std::vector<DeviceRecord> devices;
    std::string error;
    if (!ReadSysfsDevices("/sys", DeviceKind::Pci, FieldIds, devices, error) || devices.empty())
        GTEST_SKIP() << "no PCI devices in /sys here " << error;

    // Names from our list alone: lspci otherwise prefers udev's hardware
    // database, which follows the machine's own (older or newer) list.
    std::string lspci =
        Capture("lspci -D -k -nn -O hwdb.disable=1 -i '" HALVANE_SOURCE_DIR "/data/pci.ids' 2>/dev/null", status);
    ASSERT_EQ(status, 0) << lspci;
    lspci = std::regex_replace(lspci, std::regex("\tKernel modules: [^\n]*\n"), "");
    const RunResult ours = RunReport({"-l", "-v", "--bus", "pci"});
    ASSERT_EQ(ours.code, 0) << ours.err;
    EXPECT_EQ(OursAsLspci(ours.out), lspci);
    std::printf("compared %zu PCI functions with lspci -D -k -nn\n", devices.size());
}

// What lspci -nn shows for identifiers its list lacks, on a made-up tree
// both read: an unlisted device of a listed vendor, an unlisted vendor, and
// subsystems of an unlisted device and of an unlisted vendor.
TEST(MadeUpTree, UnlistedIdsAsLspciShowsThem)
{
    int status = 0;
    Capture("command -v lspci >/dev/null 2>&1", status);
    if (status != 0) GTEST_SKIP() << "lspci is not installed (scripts/setup.sh installs pciutils)";
    SysTree tree;
    tree.Pci("0000:00:01.0", "0x8086", "0x0d57", false, "0x17aa", "0x2163", "0x00");
    tree.Pci("0000:00:02.0", "0xfff1", "0x1234", false, "0x0000", "0x0000", "0x00");
    tree.Pci("0000:00:03.0", "0x8086", "0x100e", false, "0xfff1", "0x0001", "0x03");
    tree.Pci("0000:00:04.0", "0x1af4", "0x1041", false, "0x1af4", "0x1041", "0x01");
    for (const char* name : {"0000:00:01.0", "0000:00:02.0", "0000:00:03.0", "0000:00:04.0"})
        tree.Write(std::string("bus/pci/devices/") + name + "/class", "0x020000\n");
    const std::string lspci = Capture("lspci -A linux-sysfs -O sysfs.path='" + tree.root + "/bus/pci' -D -k -nn -i '" +
                                          HALVANE_SOURCE_DIR "/data/pci.ids' 2>/dev/null",
                                      status);
    ASSERT_EQ(status, 0) << lspci;
    const RunResult ours = RunReport({"-l", "-v", "--sys-root", tree.root});
    ASSERT_EQ(ours.code, 0) << ours.err;
    EXPECT_EQ(OursAsLspci(ours.out), lspci);
    EXPECT_NE(lspci.find("Device [fff1:1234]"), std::string::npos) << lspci;
}

}  // namespace
