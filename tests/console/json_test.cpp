// JSON escaping of any bytes, and the documented document layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <utility>
#include <vector>

#include "console/device_names.h"
#include "report/json_report.h"
#include "discovery/linux/sysfs_devices.h"
#include "sys_tree.h"
#include "tests/common/id_lists.h"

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
        // Valid JSON raw, but a terminal or an editor showing the document acts on them.
        {"\xC2\x80 \xC2\x9B" "2J \xC2\x9F \xC2\xA0", "\"\\u0080 \\u009b2J \\u009f \xC2\xA0\""},
        {"abc\xE2\x80\xAE" "fdp.exe \xE2\x81\xA6" "x\xE2\x81\xA9 \xE2\x80\x8F", "\"abc\\u202efdp.exe \\u2066x\\u2069 \\u200f\""},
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

// The example shows the ID lists it was written with; data/ may hold newer
// ones. Each list's line of the example is replaced with what data/ holds now
// (read by the tests' own reading of the lists); an example without both
// lines comes back empty.
std::string WithListedIds(std::string example)
{
    for (const char* bus : {"pci", "usb"}) {
        const std::string start = std::string("    {\"bus\": \"") + (bus[0] == 'p' ? "PCI" : "USB") + "\", \"version\": ";
        const size_t at = example.find(start);
        if (at == std::string::npos) return std::string();
        const size_t end = example.find('\n', at);
        const std::string b = std::string("{") + bus + ":";
        example.replace(at, end + 1 - at,
                        FillListedIds(start + "\"" + b + "version}\", \"date\": \"" + b + "date}\", \"vendors\": " + b +
                                      "vendors}, \"devices\": " + b + "devices}}") +
                            (bus[0] == 'p' ? ",\n" : "\n"));
    }
    return example;
}

// The example also shows vendor and device names as the lists held them when
// it was written: each one its own devices array gives for an identifier
// becomes, wherever it stands quoted, what the lists hold now.
std::string WithListedNames(std::string example)
{
    const std::regex device("\"bus\": \"(PCI|USB)\", [^\n]*\"vendorHex\": \"([0-9a-f]{4})\", [^\n]*"
                            "\"deviceHex\": \"([0-9a-f]{4})\", \"vendorName\": (null|\"([^\"]*)\"), "
                            "\"deviceName\": (null|\"([^\"]*)\")");
    std::vector<std::pair<std::string, std::string>> renames;  // quoted old name, quoted listed name
    const std::string original = example;
    for (auto it = std::sregex_iterator(original.begin(), original.end(), device); it != std::sregex_iterator(); ++it) {
        const std::string bus = (*it)[1] == "PCI" ? "pci" : "usb";
        const std::string vendor = "{" + bus + ":" + (*it)[2].str() + "}";
        if ((*it)[5].matched) renames.push_back({"\"" + (*it)[5].str() + "\"", "\"" + FillListedIds(vendor) + "\""});
        if ((*it)[7].matched)
            renames.push_back({"\"" + (*it)[7].str() + "\"",
                               "\"" + FillListedIds(vendor.substr(0, vendor.size() - 1) + ":" + (*it)[3].str() + "}") + "\""});
    }
    EXPECT_FALSE(renames.empty()) << "no named device in the example";
    std::string out;
    for (size_t at = 0; at < example.size();) {
        bool renamed = false;
        for (const auto& [from, to] : renames)
            if (example.compare(at, from.size(), from) == 0) {
                out += to;
                at += from.size();
                renamed = true;
                break;
            }
        if (!renamed) out += example[at++];
    }
    return out;
}

// The example in docs/report-json.md is this tree's document, byte for byte,
// so the documented layout cannot drift from the program's.
TEST(JsonReport, MatchesTheDocumentedExample)
{
    SysTree tree;
    // The host bridge where the kernel keeps it, linked from the bus's list
    // (its path in the device tree known), its driver a module with a version.
    const std::string host = tree.PciAt("pci0000:00/0000:00:00.0", "0x8086", "0x1237", "0x060000", "stand-in");
    tree.Write(host + "/subsystem_vendor", "0x1af4\n");
    tree.Write(host + "/subsystem_device", "0x1100\n");
    tree.Write(host + "/revision", "0x02\n");
    tree.MakeFolder("module/stand_in");
    tree.Write("module/stand_in/version", "1.4.2\n");
    symlink("../../../module/stand_in", (tree.root + "/bus/drivers/stand-in/module").c_str());
    tree.Pci("0000:00:01.0", "0x8086", "0x7000", false, "0x0000", "0x0000", "0x00");
    tree.Write("bus/pci/devices/0000:00:01.0/class", "0x060100\n");
    tree.Pci("0000:00:02.0", "0x1234", "0xbeef");
    tree.UsbDevice("usb1", "1d6b", "0002", "09", "480", "usb");
    const std::string receiver = tree.UsbDevice("1-1", "046d", "c52b", "00", "12", "usb", {"03:usbhid"});
    tree.Write(receiver + "/bcdDevice", "1211\n");
    tree.Write(receiver + "/manufacturer", "Logitech\n");
    tree.Write(receiver + "/product", "USB Receiver\n");
    std::vector<DeviceRecord> pciDevices, usbDevices;
    std::string error;
    const DeviceFields fields = ListedFields | FieldInstanceId | FieldDriverPackage;
    ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Pci, fields, pciDevices, error)) << error;
    ASSERT_TRUE(ReadSysfsDevices(tree.root, DeviceKind::Usb, fields, usbDevices, error)) << error;
    DeviceRegistry pci(DeviceKind::Pci), usb(DeviceKind::Usb);
    ScanFingerprints prints{};
    RecordLinuxDevices({{pciDevices, usbDevices}}, {{&pci, &usb}}, prints);
    pciDevices.insert(pciDevices.end(), usbDevices.begin(), usbDevices.end());
    ReportSources sources{};
    sources.registries[DeviceKind::Pci] = &pci;
    sources.registries[DeviceKind::Usb] = &usb;
    sources.fingerprints = &prints;
    const std::vector<SummaryFact> summary = {
        {"HOSTNAME", "build-host"},       {"OS", "Debian GNU/Linux 12 (bookworm)"},
        {"KERNEL", "6.1.0-13-amd64"},     {"NUMBER_OF_PROCESSORS", "2"},
        {"ARCHITECTURE", "x86_64"},       {"PROCESSOR", std::nullopt},
    };
    sources.summary = &summary;
    const std::string example = WithListedNames(WithListedIds(ExampleFromDocs()));
    ASSERT_FALSE(example.empty()) << "docs/report-json.md has no ```json example";
    const std::string document = FormatJsonReport(sources, LinuxNamedDevices(pciDevices));
    EXPECT_EQ(document, example);
    if (const char* path = std::getenv("HALVANE_WRITE_JSON_EXAMPLE")) std::ofstream(path) << document;

    // Without devices both buses are still there, with empty vendor lists.
    DeviceRegistry nonePci(DeviceKind::Pci), noneUsb(DeviceKind::Usb);
    sources.registries[DeviceKind::Pci] = &nonePci;
    sources.registries[DeviceKind::Usb] = &noneUsb;
    const std::string empty = FormatJsonReport(sources, {});
    EXPECT_NE(empty.find("\"bus\": \"PCI\",\n      \"vendors\": []"), std::string::npos) << empty;
    EXPECT_NE(empty.find("\"bus\": \"USB\",\n      \"vendors\": []"), std::string::npos) << empty;
    EXPECT_NE(empty.find("\"devices\": []\n}\n"), std::string::npos) << empty;
}

}  // namespace
