// halvane-report --diff as a user runs it: this machine (a made-up tree)
// against a baseline it saved, two saved documents, the baselines it
// refuses and the command lines it does not take.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "run_report.h"
#include "sys_tree.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small machine: a host bridge, an unbound network card, a USB receiver.
void SmallMachine(SysTree& tree)
{
    tree.Pci("0000:00:00.0", "0x8086", "0x1237");
    tree.Pci("0000:00:03.0", "0x10ec", "0x8168", false);
    tree.UsbDevice("usb1", "1d6b", "0002", "09", "480", "usb");
    tree.UsbDevice("1-1", "046d", "c52b", "03", "12", "usb");
}

TEST(Diff, ThisMachineAgainstItsBaseline)
{
    SysTree tree;
    SmallMachine(tree);
    const std::string baseline = tree.root + "/baseline.json";
    ASSERT_EQ(RunReport({"--sys-root", tree.root, "--json", "-o", baseline}).code, 0);

    RunResult same = RunReport({"--diff", baseline, "--sys-root", tree.root});
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_EQ(same.out, "0 added, 0 removed, 0 changed; fingerprints unchanged\n");
    EXPECT_EQ(same.err, "");

    // A driver bound to the card, a USB stick plugged in.
    tree.Bind("bus/pci/devices/0000:00:03.0", "r8169");
    tree.UsbDevice("1-2", "0781", "5581", "00", "480", "usb");
    RunResult changed = RunReport({"--diff", baseline, "--sys-root", tree.root});
    EXPECT_EQ(changed.code, 3) << changed.err;
    const std::string lines = changed.out;
    EXPECT_NE(lines.find("~ 0000:00:03.0 "), std::string::npos) << lines;
    EXPECT_NE(lines.find("[10ec:8168]: driver (none) -> r8169\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("\n+ 1-2 "), std::string::npos) << lines;
    EXPECT_NE(lines.find("[0781:5581] (rev 1.00), speed: 480M, driver: usb\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("1 added, 0 removed, 1 changed; USB fingerprint 0x"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("PCI fingerprint"), std::string::npos) << "a driver is not hardware: " << lines;

    // Now as a document, to a file, and the other way round from two files.
    const std::string now = tree.root + "/now.json", diff = tree.root + "/diff.json";
    ASSERT_EQ(RunReport({"--sys-root", tree.root, "--json", "-o", now}).code, 0);
    EXPECT_EQ(RunReport({"--diff", baseline, "--sys-root", tree.root, "--json", "-o", diff}).code, 3);
    const std::string document = ReadFile(diff);
    EXPECT_EQ(document.rfind("{\n  \"format\": \"halvane-report-diff\",\n", 0), 0u) << document;
    EXPECT_NE(document.find("\"summary\": {\"added\": 1, \"removed\": 0, \"changed\": 1}"), std::string::npos) << document;
    RunResult back = RunReport({"--diff", now, baseline, "--crlf"});
    EXPECT_EQ(back.code, 3) << back.err;
    EXPECT_NE(back.out.find("- 1-2 "), std::string::npos) << back.out;
    EXPECT_NE(back.out.find("driver r8169 -> (none)\r\n"), std::string::npos) << back.out;
    EXPECT_NE(back.out.find("0 added, 1 removed, 1 changed;"), std::string::npos) << back.out;
}

// A driver updated in place: its module's new version is a change of the
// device it drives, worded as the diff words a driver's, and -lv shows the
// version beside the driver (-l does not read it).
TEST(Diff, DriverVersionChange)
{
    SysTree tree;
    tree.PciAt("pci0000:00/0000:00:19.0", "0x8086", "0x10d3", "0x020000", "e1000e");
    tree.PciAt("pci0000:00/0000:00:1f.2", "0x8086", "0x2922", "0x010601", "ahci");  // built in
    tree.MakeFolder("module/e1000e");
    tree.Write("module/e1000e/version", "3.2.6-k\n");
    ASSERT_EQ(symlink("../../../module/e1000e", (tree.root + "/bus/drivers/e1000e/module").c_str()), 0);

    const RunResult verbose = RunReport({"--sys-root", tree.root, "-lv"});
    ASSERT_EQ(verbose.code, 0) << verbose.err;
    EXPECT_NE(verbose.out.find("[8086:10d3], driver: e1000e\n\tDriver version: 3.2.6-k\n"), std::string::npos)
        << verbose.out;
    EXPECT_EQ(verbose.out.find("Driver version", verbose.out.find("0000:00:1f.2")), std::string::npos) << verbose.out;
    const RunResult listing = RunReport({"--sys-root", tree.root, "-l"});
    EXPECT_EQ(listing.out.find("Driver version"), std::string::npos) << listing.out;

    const std::string baseline = tree.root + "/baseline.json";
    ASSERT_EQ(RunReport({"--sys-root", tree.root, "--json", "-o", baseline}).code, 0);
    EXPECT_NE(ReadFile(baseline).find("\"driver\": \"e1000e\", \"driverVersion\": \"3.2.6-k\", \"driverDate\": null, "
                                      "\"driverProvider\": null,"),
              std::string::npos);
    EXPECT_EQ(RunReport({"--diff", baseline, "--sys-root", tree.root}).code, 0);

    tree.Write("module/e1000e/version", "3.2.7-k\n");
    const RunResult changed = RunReport({"--diff", baseline, "--sys-root", tree.root});
    EXPECT_EQ(changed.code, 3) << changed.err;
    EXPECT_NE(changed.out.find("~ 0000:00:19.0 "), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("[8086:10d3]: driver version 3.2.6-k -> 3.2.7-k\n"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("0 added, 0 removed, 1 changed; fingerprints unchanged"), std::string::npos) << changed.out;
    EXPECT_EQ(changed.out.find("0000:00:1f.2"), std::string::npos) << changed.out;
    const RunResult document = RunReport({"--diff", baseline, "--sys-root", tree.root, "--json"});
    EXPECT_NE(document.out.find("\"driverVersion\""), std::string::npos) << document.out;

    // A baseline from before versions were written knows none: no change.
    std::string old = ReadFile(baseline);
    const std::string known = "\"driverVersion\": \"3.2.6-k\"";
    for (size_t at; (at = old.find(known)) != std::string::npos;) old.replace(at, known.size(), "\"driverVersion\": null");
    tree.Write("old.json", old);
    const RunResult fromOld = RunReport({"--diff", tree.root + "/old.json", "--sys-root", tree.root});
    EXPECT_EQ(fromOld.code, 0) << fromOld.out;
}

struct BadBaseline {
    const char* name;
    std::string message;  // after "halvane-report: "
};

TEST(Diff, UnusableBaselinesExitOneNamingTheFile)
{
    SysTree tree;
    SmallMachine(tree);
    const std::string good = tree.root + "/good.json";
    ASSERT_EQ(RunReport({"--sys-root", tree.root, "--json", "-o", good}).code, 0);
    const std::string text = ReadFile(good);
    const std::string dir = tree.root + "/";
    tree.Write("empty.json", "");
    tree.Write("truncated.json", text.substr(0, text.size() / 2));
    tree.Write("other.json", "{\"name\": \"left-pad\", \"version\": \"1.3.0\"}\n");
    tree.Write("deep.json", std::string(10000, '[') + std::string(10000, ']'));
    tree.MakeFolder("folder.json");
    // 100 MB that take no room: the size alone refuses it, before a read.
    const int fd = open((dir + "big.json").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 100 << 20), 0);
    close(fd);

    const BadBaseline cases[] = {
        {"empty.json", dir + "empty.json: the file is empty"},
        {"truncated.json", dir + "truncated.json: line "},
        {"other.json", dir + "other.json: not a halvane-report document (its \"format\" is not \"halvane-report\")"},
        {"deep.json", dir + "deep.json: line 1, column 8: nested deeper than 7 levels, so not a document of ours"},
        {"big.json", "cannot read " + dir + "big.json: larger than 64 MiB, so not a document of ours"},
        {"folder.json", "cannot read " + dir + "folder.json: it is a folder"},
        {"missing.json", "cannot read " + dir + "missing.json: No such file or directory"},
    };
    for (const BadBaseline& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir + "out.txt";
        RunResult run = RunReport({"--diff", dir + c.name, "--sys-root", tree.root, "-o", out});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err.rfind("halvane-report: " + c.message, 0), 0u) << run.err;
        EXPECT_EQ(access(out.c_str(), F_OK), -1) << "an output was written";
        // As the newer of two documents it is named the same way.
        RunResult second = RunReport({"--diff", good, dir + c.name});
        EXPECT_EQ(second.code, 1);
        EXPECT_EQ(second.err.rfind("halvane-report: " + c.message, 0), 0u) << second.err;
        EXPECT_EQ(second.out, "");
    }
    EXPECT_NE(RunReport({"--diff", dir + "truncated.json", "--sys-root", tree.root}).err.find("the document ends early"),
              std::string::npos);
    unlink((dir + "big.json").c_str());
}

TEST(Diff, CommandLinesItDoesNotTakeExitTwo)
{
    const std::vector<std::vector<std::string>> lines = {
        {"--diff"},
        {"--diff", "a.json", "b.json", "c.json"},
        {"--diff", "a.json", "b.json", "--sys-root", "/sys"},
        {"--diff", "a.json", "-l"},
        {"--diff", "a.json", "--prometheus"},
        {"--diff", "a.json", "--csv"},
        {"--diff", "a.json", "--watch"},
        {"--diff", "a.json", "--bus", "usb"},
        {"--diff", "a.json", "--diff", "b.json"},
        {"b.json"},
    };
    for (const std::vector<std::string>& args : lines) {
        std::string shown;
        for (const std::string& arg : args) shown += " " + arg;
        SCOPED_TRACE(shown);
        RunResult run = RunReport(args);
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_NE(run.err.find("Try 'halvane-report --help'."), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
