// The report's lines and the text file's exact bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "report/print_layout.h"
#include "report/text_report.h"
#include "report_fixture.h"
#include "tests/common/id_lists.h"

namespace {

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Fixture(const char* name)
{
    std::string bytes = ReadBytes(std::string(HALVANE_REPORT_FIXTURES) + "/" + name);
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << name;
    return FillListedIds(bytes);
}

void FillUsbOnly(ReportFixture& f)
{
    // Format characters, quotes and backslashes pass through untouched; an
    // empty value stays empty; an unset one reads "(null)".
    f.environment = {{"COMPUTERNAME", "100% \"box\" %s"}, {"SYSTEMDRIVE", "C:"}, {"SYSTEMROOT", "C:\\Windows"},
                     {"NUMBER_OF_PROCESSORS", ""}, {"PROCESSOR_ARCHITECTURE", "AMD64"}};
    f.usb.AddDevice(0x045e, 0x000e, true);  // a non-ASCII name in the table
    f.usb.AddDevice(0x00a7, 0x0001, false); // unknown to the table: fallback names
    f.fingerprints.usbFingerprint = 0x04B60169;
    f.fingerprints.machineFingerprint = 0xFFFFFFFF;
}

struct FileCase {
    const char* fixture;
    void (*fill)(ReportFixture&);
};

TEST(TextReport, BytesEqualTheFixtures)
{
    const FileCase cases[] = {
        {"pci_two_devices.txt", FillPciTwoDevices},
#ifdef _WIN32
        {"usb_only_cp1252.txt", FillUsbOnly},  // the Windows builds' tables hold names in code page 1252
#else
        {"usb_only.txt", FillUsbOnly},
#endif
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        ReportFixture f;
        c.fill(f);
        const std::vector<ReportLine> lines = f.Lines();
        const std::string expected = Fixture(c.fixture);
        EXPECT_EQ(FormatTextReport(lines), expected);
    }
}

TEST(TextReport, OnePciVendorOfTwoDevicesIsTwentyCrLfLines)
{
    ReportFixture f;
    FillPciTwoDevices(f);
    const std::string bytes = FormatTextReport(f.Lines());
    size_t lineEnds = 0, bareLf = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n') (i > 0 && bytes[i - 1] == '\r') ? ++lineEnds : ++bareLf;
    EXPECT_EQ(lineEnds, 20u);
    EXPECT_EQ(bareLf, 0u);
    EXPECT_EQ(bytes.substr(0, 2), "\r\n");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

TEST(ReportContent, EachSummaryValueStaysOnItsOwnLine)
{
    // A value with line ends and other control characters in it: in the file
    // and on paper they are blanks, DEL too; UTF-8 and 1252 bytes pass through.
    ReportFixture f;
    FillPciTwoDevices(f);
    f.environment["COMPUTERNAME"] = "BOX\r\n[SYSTEMDRIVE] > X:\r\n";
    f.environment["SYSTEMROOT"] = "a\tb\x01" "c\x1f" "d\x7f" "e\xc3\xa4\xe4\n";
    f.environment["PROCESSOR_IDENTIFIER"] = std::string("x\0y", 3);
    const std::vector<ReportLine> lines = f.Lines();
    EXPECT_EQ(lines[2].text, "[COMPUTERNAME] > BOX  [SYSTEMDRIVE] > X:  ");
    EXPECT_EQ(lines[4].text, "[SYSTEMROOT] > a b c d e\xc3\xa4\xe4 ");
    EXPECT_EQ(lines[7].text, "[PROCESSOR_IDENTIFIER] > x y");

    const std::string bytes = FormatTextReport(lines);
    size_t lineEnds = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) lineEnds += bytes.compare(i, 2, "\r\n") == 0;
    EXPECT_EQ(lineEnds, 20u) << "the same 20 lines as without the control characters";
    EXPECT_EQ(bytes.find_first_of(std::string("\t\x01\x1f\0", 4)), bytes.find('\t'));  // only device indents
    for (const PrintedLine& line : LayoutPrintedReport(lines, 4000))
        EXPECT_EQ(line.text.find_first_of("\r\n\t\x01\x1f"), std::string::npos) << line.text;
}

TEST(ReportContent, MissingTextsAndValuesReadNull)
{
    ReportFixture f;
    f.withTexts = false;
    f.pci.AddDevice(0x00a7, 0x0000, true);
    const std::vector<ReportLine> lines = f.Lines();
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0].text, "Halvane v24.04");
    EXPECT_EQ(lines[0].subtitle, "(null)");
    const std::string rule(70, '-');
    EXPECT_EQ(lines[1].text, rule + " [ (null) ]");
    for (int i = 0; i < SystemSummaryVariableCount; ++i)
        EXPECT_EQ(lines[2 + i].text, std::string("[") + SystemSummaryVariables[i].name + "] > (null)");
    EXPECT_EQ(lines[8].text, rule + " PCI [0x0]");
    EXPECT_EQ(lines[9].text, "[0x00a7] > Teles AG (Wrong ID)");
    EXPECT_EQ(lines[10].kind, ReportLineKind::Device);
    EXPECT_EQ(lines[10].text, "[0x0000] > ID: 0x0000");
    EXPECT_EQ(lines[11].text, rule + " [ (null) ]");
    EXPECT_EQ(lines[12].text, "(null)");
    EXPECT_EQ(lines[13].text, rule + " [ (null) ]");
    EXPECT_EQ(FormatTextReport(lines).find("(null): 0x0\r\n") != std::string::npos, true);
}

TEST(ReportContent, SummaryTableAndProcessEnvironment)
{
    const char* expected[] = {"COMPUTERNAME", "SYSTEMDRIVE", "SYSTEMROOT", "NUMBER_OF_PROCESSORS",
                              "PROCESSOR_ARCHITECTURE", "PROCESSOR_IDENTIFIER"};
    ASSERT_EQ(SystemSummaryVariableCount, 6);
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(SystemSummaryVariables[i].name, expected[i]);
    EXPECT_FALSE(ProcessEnvironment("HALVANE_SURELY_UNSET_VARIABLE").has_value());
    std::optional<std::string> path = ProcessEnvironment("PATH");
    ASSERT_TRUE(path.has_value());
    EXPECT_FALSE(path->empty());
}

}  // namespace
