// The metrics text: label values that any bytes can reach, and counts.
#include <gtest/gtest.h>

#include "console/device_names.h"
#include "report/prometheus_report.h"

namespace {

TEST(Prometheus, LabelValuesEscaped)
{
    struct Case {
        std::string in;
        const char* out;
    };
    const Case cases[] = {
        {"Intel Corporation", "Intel Corporation"},
        {"a\"b\\c\nd", "a\\\"b\\\\c\\\\x0ad"},
        {"\xC3\xA4 \xE2\x82\xAC", "\xC3\xA4 \xE2\x82\xAC"},
        // Bytes that are not UTF-8 stay apart: two such devices are two series.
        {"\xE9t\xE9", "\\\\xe9t\\\\xe9"},  // Latin-1 bytes
        {"\xE8t\xE8", "\\\\xe8t\\\\xe8"},
        {"ab\xE2\x82", "ab\\\\xe2\\\\x82"},  // cut short
        // What would act on a terminal that shows the file.
        {"\x1B]0;t\x07 \x7F \xC2\x9B \xE2\x80\xAE", "\\\\x1b]0;t\\\\x07 \\\\x7f \\\\u009b \\\\u202e"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PrometheusLabelValue(c.in), c.out) << c.out;
}

TEST(Prometheus, CountsPerBusAndClassAndFingerprints)
{
    auto device = [](DeviceKind bus, const char* address, uint32_t classCode, bool hasClass) {
        LinuxDevice d;
        d.bus = bus;
        d.address = address;
        d.vendorId = 0xfff0;  // in neither list
        d.deviceId = 0x1234;
        d.classCode = classCode;
        d.hasClass = hasClass;
        return d;
    };
    const std::vector<LinuxDevice> devices = {
        device(DeviceKind::Pci, "0000:00:01.0", 0x020000, true),
        device(DeviceKind::Pci, "0000:00:02.0", 0x020000, true),
        device(DeviceKind::Pci, "0000:00:03.0", 0, false),
        device(DeviceKind::Usb, "1-1", 0x090000, true),
    };
    ScanFingerprints prints{};
    prints.pciFingerprint = 1;
    prints.usbFingerprint = 2;
    prints.machineFingerprint = 4294967295u;
    const std::string text = FormatPrometheus(LinuxDeviceDetails(devices), prints);
    for (const char* line : {
             "halvane_devices{bus=\"pci\",class=\"\",class_name=\"\"} 1\n",
             "halvane_devices{bus=\"pci\",class=\"0200\",class_name=\"Ethernet controller\"} 2\n",
             "halvane_devices{bus=\"usb\",class=\"09\",class_name=\"Hub\"} 1\n",
             "halvane_fingerprint{kind=\"machine\"} 4294967295\n",
             "halvane_device_info{bus=\"usb\",address=\"1-1\",vendor_id=\"fff0\",device_id=\"1234\",vendor=\"\",device=\"\","
             "class=\"09\",driver=\"\"} 1\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    size_t infoLines = 0;
    for (size_t at = text.find("\nhalvane_device_info{"); at != std::string::npos;
         at = text.find("\nhalvane_device_info{", at + 1))
        ++infoLines;
    EXPECT_EQ(infoLines, 4u);
    for (const char* family : {"halvane_device_info", "halvane_devices", "halvane_fingerprint"}) {
        EXPECT_NE(text.find(std::string("# HELP ") + family + " "), std::string::npos) << family;
        EXPECT_NE(text.find(std::string("# TYPE ") + family + " gauge\n"), std::string::npos) << family;
    }
}

}  // namespace
