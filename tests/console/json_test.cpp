// JSON escaping of any bytes, and the documented document layout.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "console/json_report.h"
#include "discovery/linux/sysfs_devices.h"
#include "sys_tree.h"

namespace {

TEST(JsonString, EscapesAnyBytes)
{
    struct Case {
        std::string in;
        const char* out;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"Intel Corporation", "\"Intel Corporation\""},
        {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
        {"SideWinder\xC2\xAE \xE2\x82\xAC \xF0\x9F\x96\xA5", "\"SideWinder\xC2\xAE \xE2\x82\xAC \xF0\x9F\x96\xA5\""},
        {"\x80", "\"\\ufffd\""},                            // stray continuation byte
        {"\xC0\xAF", "\"\\ufffd\\ufffd\""},                  // overlong '/'
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},      // surrogate
        {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // above U+10FFFF
        {"ab\xE2\x82", "\"ab\\ufffd\\ufffd\""},             // cut short at the end
        {"\xE9t\xE9", "\"\\ufffdt\\ufffd\""},               // Latin-1 bytes
        {"%s %n", "\"%s %n\""},
    };
    for (const Case& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.out;
}

std::string ExampleFromDocs()
{
    std::ifstream in(HALVANE_SOURCE_DIR "/docs/report-json.md", std::ios::binary);
    const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string open = "```json\n";
    size_t start = doc.find(open);
    if (start == std::string::npos) return std::string();
    start += open.size();
    size_t end = doc.find("```", start);
    return end == std::string::npos ? std::string() : doc.substr(start, end - start);
}

// The example in docs/report-json.md is this tree's document, byte for byte,
// so the documented layout cannot drift from the program's.
TEST(JsonReport, MatchesTheDocumentedExample)
{
    SysTree tree;
    tree.Pci("0000:00:00.0", "0x8086", "0x1237");
    tree.Pci("0000:00:01.0", "0x8086", "0x7000", false);
    tree.Pci("0000:00:02.0", "0x1234", "0xbeef");
    tree.Usb("1-1", "046d", "c52b", "1211");
    DeviceRegistry pci(DeviceKind::Pci), usb(DeviceKind::Usb);
    ScanFingerprints prints{};
    std::string error;
    ASSERT_TRUE(ScanSysfs(tree.root, pci, usb, prints, error)) << error;
    ReportSources sources{};
    sources.pciRegistry = &pci;
    sources.usbRegistry = &usb;
    sources.fingerprints = &prints;
    const std::vector<SummaryFact> summary = {
        {"HOSTNAME", "build-host"},       {"OS", "Debian GNU/Linux 12 (bookworm)"},
        {"KERNEL", "6.1.0-13-amd64"},     {"NUMBER_OF_PROCESSORS", "2"},
        {"ARCHITECTURE", "x86_64"},       {"PROCESSOR", std::nullopt},
    };
    sources.summary = &summary;
    const std::string example = ExampleFromDocs();
    ASSERT_FALSE(example.empty()) << "docs/report-json.md has no ```json example";
    EXPECT_EQ(FormatJsonReport(sources), example);

    // Without devices both buses are still there, with empty vendor lists.
    DeviceRegistry nonePci(DeviceKind::Pci), noneUsb(DeviceKind::Usb);
    sources.pciRegistry = &nonePci;
    sources.usbRegistry = &noneUsb;
    const std::string empty = FormatJsonReport(sources);
    EXPECT_NE(empty.find("\"bus\": \"PCI\",\n      \"vendors\": []"), std::string::npos) << empty;
    EXPECT_NE(empty.find("\"bus\": \"USB\",\n      \"vendors\": []"), std::string::npos) << empty;
}

}  // namespace
