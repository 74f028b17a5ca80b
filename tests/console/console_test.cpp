// halvane-report end to end in-process: options, language, outputs, failures.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "catalogue/id_tables.h"
#include "console/console_app.h"
#include "console/device_names.h"
#include "report/json_report.h"
#include "console/linux_summary.h"
#include "run_report.h"
#include "sys_tree.h"
#include "tests/common/id_lists.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fixture (the Windows file's bytes) as the Linux edition writes it for
// this machine: its own summary facts, lines ended with lineEnd.
std::string ExpectedReport(const std::string& fixture, const std::string& lineEnd)
{
    const std::string crlf = FillListedIds(ReadFile(fixture));
    std::string out;
    bool summaryDone = false;
    for (size_t from = 0; from < crlf.size();) {
        size_t end = crlf.find("\r\n", from);
        const std::string line = crlf.substr(from, end - from);
        from = end + 2;
        if (line.rfind("[", 0) == 0 && line.find("] > ") != std::string::npos && line.rfind("[0x", 0) != 0) {
            if (!summaryDone)
                for (const SummaryFact& fact : ReadLinuxSummary())
                    out += "[" + fact.name + "] > " + fact.value.value_or("(unknown)") + lineEnd;
            summaryDone = true;
            continue;
        }
        out += line + lineEnd;
    }
    return out;
}

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// A fixed environment for the summary and the language, restored afterwards.
class ConsoleRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : Saved) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("COMPUTERNAME", "test-box", 1);
        setenv("PROCESSOR_IDENTIFIER", "100% \"made\\up\"", 1);
        tree_.Pci("0000:00:01.0", "0x8086", "0x7000", false);
        tree_.Pci("0000:00:00.0", "0x8086", "0x1237");
        tree_.Usb("1-1", "046d", "c52b", "1211");
    }
    void TearDown() override
    {
        for (size_t i = 0; i < std::size(Saved); ++i)
            if (saved_[i]) setenv(Saved[i], saved_[i]->c_str(), 1);
            else unsetenv(Saved[i]);
    }
    static constexpr const char* Saved[] = {"LC_ALL", "LC_MESSAGES", "LANG", "COMPUTERNAME", "SYSTEMDRIVE",
                                            "SYSTEMROOT", "NUMBER_OF_PROCESSORS", "PROCESSOR_ARCHITECTURE",
                                            "PROCESSOR_IDENTIFIER"};
    std::vector<std::optional<std::string>> saved_;
    SysTree tree_;
};

TEST(ConsoleOptions, CommandLines)
{
    struct Case {
        std::vector<std::string> args;
        ConsoleCommand command;
        bool json;
        const char* output;
        const char* root;
        const char* error;  // part of the message, "" for none
    };
    const Case cases[] = {
        {{}, ConsoleCommand::Report, false, "", "/sys", ""},
        {{"--json", "-o", "r.json", "--sys-root", "/tmp/x"}, ConsoleCommand::Report, true, "r.json", "/tmp/x", ""},
        {{"--output=r.txt", "--sys-root=/s"}, ConsoleCommand::Report, false, "r.txt", "/s", ""},
        {{"--help"}, ConsoleCommand::Help, false, "", "/sys", ""},
        {{"--json", "--version"}, ConsoleCommand::Version, true, "", "/sys", ""},
        {{"--bogus"}, ConsoleCommand::Report, false, "", "/sys", "unknown option '--bogus'"},
        {{"json"}, ConsoleCommand::Report, false, "", "/sys", "unexpected argument 'json'"},
        {{"-o"}, ConsoleCommand::Report, false, "", "/sys", "-o needs a value"},
        {{"--output"}, ConsoleCommand::Report, false, "", "/sys", "--output needs a value"},
        {{"-x"}, ConsoleCommand::Report, false, "", "/sys", "unknown option '-x'"},
        {{"-or.txt", "--sys=/s", "--js"}, ConsoleCommand::Report, true, "r.txt", "/s", ""},
        {{"-o", "-", "--", "--json"}, ConsoleCommand::Report, false, "", "/sys", "unexpected argument '--json'"},
        {{"--crlf", "-o", "-"}, ConsoleCommand::Report, false, "-", "/sys", ""},
        {{"--sys-root="}, ConsoleCommand::Report, false, "", "", "--sys-root needs a value"},
        {{"-o", "a", "-o", "b"}, ConsoleCommand::Report, false, "b", "/sys", "-o given twice"},
        {{"--sys-rooted"}, ConsoleCommand::Report, false, "", "/sys", "unknown option"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const ConsoleOptions o = ParseConsoleOptions(c.args);
        if (c.error[0]) {
            EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
            continue;
        }
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(o.command, c.command);
        EXPECT_EQ(WritesDocument(o, DocumentFormat::Json), c.json);
        EXPECT_EQ(o.outputPath, c.output);
        EXPECT_EQ(o.sysRoot, c.root);
    }
}

TEST(ConsoleLanguage, FirstSetVariableDecides)
{
    struct Case {
        const char *lcAll, *lcMessages, *lang;
        TextLanguage expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, TextLanguage::English},
        {nullptr, nullptr, "de_DE.UTF-8", TextLanguage::German},
        {"", "", "de_AT", TextLanguage::German},            // empty counts as unset
        {"C", nullptr, "de_DE.UTF-8", TextLanguage::English},  // LC_ALL wins
        {nullptr, "en_GB", "de_DE", TextLanguage::English},
        {nullptr, "de_CH.UTF-8", "en_US", TextLanguage::German},
        {"de", nullptr, nullptr, TextLanguage::German},
        {"da_DK", nullptr, nullptr, TextLanguage::English},
        {"DE_de", nullptr, nullptr, TextLanguage::English},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageFromLocale(c.lcAll, c.lcMessages, c.lang), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
}

TEST_F(ConsoleRun, TextReportBytesWithLinuxSummaryAndLineEnds)
{
    const std::string fixture = HALVANE_CONSOLE_FIXTURES "/small_tree.txt";
    RunResult r = RunReport({"--sys-root", tree_.root});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, ExpectedReport(fixture, "\n"));
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    EXPECT_EQ(r.out.find("COMPUTERNAME"), std::string::npos);
    r = RunReport({"--crlf", "--sys-root", tree_.root});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, ExpectedReport(fixture, "\r\n"));
}

TEST_F(ConsoleRun, GermanTexts)
{
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const RunResult r = RunReport({"--sys-root", tree_.root});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Halvane v24.04 - Ger\xC3\xA4tebericht\n"), std::string::npos);
    EXPECT_NE(r.out.find(" [ Ende des Berichts ]\n"), std::string::npos);
    EXPECT_EQ(r.out.find("End of report"), std::string::npos);
}

TEST_F(ConsoleRun, JsonMarksUnboundDevices)
{
    const RunResult r = RunReport({"--json", "--sys-root", tree_.root});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(FillListedIds("{\"id\": 28672, \"name\": \"{pci:8086:7000}\", \"installed\": false}")),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find(FillListedIds("{\"id\": 4663, \"name\": \"{pci:8086:1237}\", \"installed\": true}")),
              std::string::npos);
    // The Linux facts, not the Windows variables (set here, and ignored).
    EXPECT_NE(r.out.find("{\"name\": \"KERNEL\", \"value\": \""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("PROCESSOR_IDENTIFIER"), std::string::npos);
}

TEST_F(ConsoleRun, OutputFileIsReplacedOnlyWhenComplete)
{
    SysTree out;
    const std::string path = out.root + "/report.txt";
    out.Write("report.txt", "old");
    RunResult r = RunReport({"--sys-root", tree_.root, "-o", path});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(path), ExpectedReport(HALVANE_CONSOLE_FIXTURES "/small_tree.txt", "\n"));
    EXPECT_EQ(Entries(out.root), std::vector<std::string>{"report.txt"});
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & 0044, 0u) << "a report file is readable like any created file";

    // A target that cannot be replaced (a folder) and one in a missing folder:
    // a message, exit code 1, nothing left behind.
    out.MakeFolder("taken");
    for (const std::string& bad : {out.root + "/taken", out.root + "/missing/report.txt"}) {
        SCOPED_TRACE(bad);
        r = RunReport({"--sys-root", tree_.root, "-o", bad});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err.rfind("halvane-report: ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    std::vector<std::string> left = Entries(out.root);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"report.txt", "taken"}));
    EXPECT_TRUE(Entries(out.root + "/taken").empty());
}

TEST_F(ConsoleRun, FailuresGiveMessagesAndExitCodes)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{"--frobnicate"}, 2, "halvane-report: unknown option '--frobnicate'\nTry 'halvane-report --help'.\n"},
        {{"--sys-root", "/nonexistent/halvane"}, 1, "halvane-report: /nonexistent/halvane: No such file or directory\n"},
        {{"--sys-root", "/proc/self/status"}, 1, "not a readable sysfs tree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult r = RunReport(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Standard output that cannot take what is written: the report, the
    // usage text and the version alike fail with the reason.
    const std::vector<std::string> fullCases[] = {{"--sys-root", tree_.root}, {"--help"}, {"--version"}};
    for (const std::vector<std::string>& args : fullCases) {
        SCOPED_TRACE(args[0]);
        std::FILE* full = std::fopen("/dev/full", "w");
        if (!full) GTEST_SKIP() << "/dev/full is not available";
        const RunResult r = RunReport(args, full);
        std::fclose(full);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("halvane-report: cannot write to standard output: No space left on device"),
                  std::string::npos)
            << r.err;
    }
}

// A bus whose device list cannot be read (its folder is a file here) fails
// the run; the metrics are written all the same, that bus at 0 and without
// its devices, while the report and the JSON document are not written at
// all. The scan time lies within the run.
TEST_F(ConsoleRun, UnreadableBusStillGivesMetrics)
{
    SysTree out;
    out.Write("old.json", "old");
    const std::string metrics = out.root + "/halvane.prom", json = out.root + "/old.json";
    RunResult r = RunReport({"--prometheus", "--sys-root", tree_.root, "-o", metrics});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(ReadFile(metrics).find("halvane_bus_scan_success{bus=\"usb\"} 1\n"), std::string::npos);
    EXPECT_NE(ReadFile(metrics).find("halvane_devices_without_driver{bus=\"pci\"} 1\n"), std::string::npos);

    ASSERT_EQ(std::system(("rm -r '" + tree_.root + "/bus/usb/devices'").c_str()), 0);
    tree_.Write("bus/usb/devices", "");
    const long before = long(std::time(nullptr));
    r = RunReport({"--prometheus", "--sys-root", tree_.root, "-o", metrics});
    const long after = long(std::time(nullptr));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "halvane-report: " + tree_.root + "/bus/usb/devices: Not a directory\n"
                     "halvane-report: metrics written with the USB bus marked as not read (halvane_bus_scan_success 0)\n");
    const std::string text = ReadFile(metrics);
    for (const char* part : {"halvane_bus_scan_success{bus=\"usb\"} 0\n", "halvane_bus_scan_success{bus=\"pci\"} 1\n",
                             "halvane_devices_without_driver{bus=\"pci\"} 1\n", "halvane_fingerprint{kind=\"pci\"} "})
        EXPECT_NE(text.find(part), std::string::npos) << part << text;
    for (const char* part : {"bus=\"usb\",address", "halvane_fingerprint{kind=\"usb\"}", "kind=\"machine\""})
        EXPECT_EQ(text.find(part), std::string::npos) << part << text;
    const size_t at = text.find("\nhalvane_scan_timestamp_seconds ");
    ASSERT_NE(at, std::string::npos) << text;
    const long scanned = std::atol(text.c_str() + at + 32);
    EXPECT_GE(scanned, before);
    EXPECT_LE(scanned, after);

    for (const std::vector<std::string>& form : {std::vector<std::string>{"--json"}, std::vector<std::string>{}}) {
        std::vector<std::string> args = form;
        for (const std::string& arg : {std::string("--sys-root"), tree_.root, std::string("-o"), json}) args.push_back(arg);
        r = RunReport(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "halvane-report: " + tree_.root + "/bus/usb/devices: Not a directory\n");
        EXPECT_EQ(ReadFile(json), "old");
    }
}

// A health file whose read fails (the kernel fails current_link_speed for a
// function whose configuration space cannot be read) makes its figure not
// known: every document is written, the failure said once. An identity file
// that cannot be read still refuses them.
TEST_F(ConsoleRun, UnreadableHealthFileIsOnlyNotKnown)
{
    SysTree tree, out;
    const std::string card = "devices/pci0000:00/0000:00:1c.0/0000:02:00.0";
    tree.PciAt("pci0000:00/0000:00:1c.0", "0x8086", "0xa110", "0x060400");
    tree.PciAt("pci0000:00/0000:00:1c.0/0000:02:00.0", "0x8086", "0x1533", "0x020000");
    for (const std::string& dir : {std::string("devices/pci0000:00/0000:00:1c.0"), card}) {
        tree.Write(dir + "/max_link_speed", "8.0 GT/s PCIe\n");
        tree.Write(dir + "/current_link_speed", "8.0 GT/s PCIe\n");
        tree.Write(dir + "/max_link_width", "4\n");
        tree.Write(dir + "/current_link_width", "4\n");
    }
    const std::string baseline = out.root + "/baseline.json";
    RunResult r = RunReport({"--json", "--sys-root", tree.root, "-o", baseline});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(tree.Unreadable(card + "/current_link_speed"));
    const std::string said = "halvane-report: cannot read " + tree.root + "/bus/pci/devices/0000:02:00.0/current_link_speed: "
                             "No such device or address; shown as not known\n";
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* shows;  // in the output
    };
    const Case cases[] = {
        {{"--json"}, 0, "\"link\": {\"speed\": null, \"width\": 4, \"maxSpeed\": \"8GT/s\""},
        {{"--csv"}, 0, ",,4,8GT/s,4,8GT/s,4,false,"},
        {{"--prometheus"}, 0, "halvane_pcie_link_narrowed{bus=\"pci\",address=\"0000:02:00.0\",vendor_id=\"8086\",device_id=\"1533\"} 0\n"},
        {{"--diff", baseline}, 0, "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {{"-lv"}, 0, "Link: ? x4 (max 8GT/s x4, port 8GT/s x4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--sys-root", tree.root});
        r = RunReport(args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, said);
        EXPECT_NE(r.out.find(c.shows), std::string::npos) << r.out;
    }
    ASSERT_TRUE(tree.Unreadable(card + "/vendor"));
    r = RunReport({"--json", "--sys-root", tree.root});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cannot read " + tree.root + "/bus/pci/devices/0000:02:00.0/vendor: No such device or address\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("nothing written: the scan is incomplete"), std::string::npos) << r.err;
}

// The numbers the kernel gives go into JSON only in JSON's own canonical
// form; any other spelling is not known (null), so the document, the
// watch's lines and every later --diff against it stay readable.
TEST_F(ConsoleRun, KernelNumbersInJsonAreCanonical)
{
    struct Case {
        const char* speed;  // the kernel's file
        const char* json;   // speedMbps
    };
    const Case cases[] = {
        {"480", "480"}, {"1.5", "1.5"}, {"0", "0"},       {"20000", "20000"}, {"012", "null"}, {"00", "null"},
        {"-0", "null"}, {"1.50", "null"}, {"4.8e2", "null"}, {"480.", "null"}, {".5", "null"},   {"+480", "null"},
        {"0x1E0", "null"}, {"48 0", "null"},
    };
    SysTree out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        SysTree tree;
        tree.UsbDevice("1-1", "0781", "5581", "00", c.speed, "usb-storage");
        const std::string baseline = out.root + "/baseline.json";
        RunResult r = RunReport({"--json", "--sys-root", tree.root, "-o", baseline});
        ASSERT_EQ(r.code, 0) << r.err;
        // Parsed, or the case fails and the next one is tried.
        auto parse = [](const std::string& text, nlohmann::json& doc) {
            try {
                doc = nlohmann::json::parse(text);
                return true;
            } catch (const nlohmann::json::exception& e) {
                ADD_FAILURE() << "not JSON: " << e.what() << "\n" << text;
                return false;
            }
        };
        nlohmann::json doc;
        if (!parse(ReadFile(baseline), doc)) continue;
        ASSERT_EQ(doc["devices"].size(), 1u);
        EXPECT_EQ(doc["devices"][0]["speedMbps"].dump(), c.json);
        r = RunReport({"--diff", baseline, "--sys-root", tree.root});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        // The writer holds to it whatever it is given (a watch line, a diff).
        DeviceRecord device;
        device.bus = DeviceKind::Usb;
        device.address = "1-1";
        device.speed = c.speed;
        const std::string line = JsonDeviceObject(LinuxNamed(device));
        if (parse(line, doc)) EXPECT_EQ(doc["speedMbps"].dump(), c.json);
    }
}

// Behind a switch, the diff judges each link where -lv does: at its lower
// end. The card narrowing from x16 to x8 is one change, the card's; the
// switch's downstream port, whose link files show the same link, is none.
TEST_F(ConsoleRun, DiffJudgesLinksBehindASwitchAtTheirLowerEnd)
{
    SysTree tree, out;
    const std::string rp = "pci0000:00/0000:00:01.0", us = rp + "/0000:01:00.0", ds = us + "/0000:02:00.0",
                      card = ds + "/0000:03:00.0";
    auto link = [&](const std::string& path, const char* width, const char* maxWidth) {
        const std::string dir = "devices/" + path;
        tree.Write(dir + "/current_link_speed", "8.0 GT/s PCIe\n");
        tree.Write(dir + "/max_link_speed", "8.0 GT/s PCIe\n");
        tree.Write(dir + "/current_link_width", std::string(width) + "\n");
        tree.Write(dir + "/max_link_width", std::string(maxWidth) + "\n");
    };
    for (const std::string& bridge : {rp, us, ds}) tree.PciAt(bridge, "0x8086", "0x1234", "0x060400");
    tree.PciAt(card, "0x144d", "0xa80a", "0x010802");
    link(rp, "16", "16");
    link(us, "16", "16");
    link(ds, "16", "16");
    link(card, "16", "16");
    const std::string baseline = out.root + "/switch.json";
    RunResult r = RunReport({"--json", "--sys-root", tree.root, "-o", baseline});
    ASSERT_EQ(r.code, 0) << r.err;
    r = RunReport({"--diff", baseline, "--sys-root", tree.root});
    EXPECT_EQ(r.code, 0) << r.out;
    link(ds, "8", "16");
    link(card, "8", "16");
    r = RunReport({"--diff", baseline, "--sys-root", tree.root});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out.find("0000:02:00.0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("~ 0000:03:00.0 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": link narrowed to x8\n0 added, 0 removed, 1 changed; fingerprints unchanged\n"), std::string::npos)
        << r.out;
}

TEST_F(ConsoleRun, HelpAndVersion)
{
    RunResult r = RunReport({"--version"});
    ASSERT_EQ(r.code, 0);
    char counts[160];
    std::snprintf(counts, sizeof counts, "ID tables: %d PCI vendors, %d PCI devices, %d USB vendors, %d USB devices\n",
                  int(PciVendorCount), int(PciDeviceCount), int(UsbVendorCount), int(UsbDeviceCount));
    // The lists' versions and dates as data/ holds them now.
    const std::string lists = FillListedIds("ID lists: PCI {pci:version} ({pci:date}), USB {usb:version} ({usb:date})\n");
    EXPECT_EQ(r.out, std::string("halvane-report (Halvane) 24.04, build 1643\n") + counts + lists);
    EXPECT_NE(Listed(DeviceKind::Pci).version, "unknown") << "the test's own reading found no header";
    EXPECT_GT(PciVendorCount, 1000);
    r = RunReport({"--help"});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("Usage: halvane-report", 0), 0u);
    for (const char* option : {"--json", "-o FILE", "--sys-root DIR", "--version"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

}  // namespace
