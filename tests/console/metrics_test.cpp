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
    const std::string text = FormatPrometheus(LinuxDeviceDetails(devices), prints, ScanHealth{true, true, 1700000000});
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
    for (const char* family : {"halvane_device_info", "halvane_devices", "halvane_fingerprint",
                               "halvane_devices_without_driver", "halvane_bus_scan_success",
                               "halvane_scan_timestamp_seconds"}) {
        EXPECT_NE(text.find(std::string("# HELP ") + family + " "), std::string::npos) << family;
        EXPECT_NE(text.find(std::string("# TYPE ") + family + " gauge\n"), std::string::npos) << family;
    }
}

// A bus that could not be read: marked 0, none of its devices, counts or
// fingerprint, and no machine fingerprint (an empty bus would pass for a
// hardware change); the bus that was read is whole, its unbound devices
// counted.
TEST(Prometheus, HealthOfEachBus)
{
    auto device = [](DeviceKind bus, const char* address, bool bound, uint32_t classCode = 0x020000) {
        LinuxDevice d;
        d.bus = bus;
        d.address = address;
        d.vendorId = 0xfff0;
        d.deviceId = 0x1234;
        d.bound = bound;
        d.hasClass = true;
        d.classCode = classCode;
        return d;
    };
    // The host and ISA bridges without a driver are not counted: they need none.
    const std::vector<LinuxDevice> devices = {
        device(DeviceKind::Pci, "0000:00:00.0", false, 0x060000), device(DeviceKind::Pci, "0000:00:01.0", true),
        device(DeviceKind::Pci, "0000:00:02.0", false),           device(DeviceKind::Pci, "0000:00:03.0", false),
        device(DeviceKind::Pci, "0000:00:1f.0", false, 0x060100), device(DeviceKind::Usb, "1-1", false, 0x060000),
        device(DeviceKind::Usb, "1-2", true),
    };
    ScanFingerprints prints{};
    prints.pciFingerprint = 11;
    prints.usbFingerprint = 22;
    prints.machineFingerprint = 33;
    struct Case {
        bool pci, usb;
        std::vector<std::string> present, absent;
    };
    const Case cases[] = {
        {true, true,
         {"halvane_bus_scan_success{bus=\"pci\"} 1\n", "halvane_bus_scan_success{bus=\"usb\"} 1\n",
          "halvane_devices_without_driver{bus=\"pci\"} 2\n", "halvane_devices_without_driver{bus=\"usb\"} 1\n",
          "halvane_devices{bus=\"pci\",class=\"0600\",class_name=\"Host bridge\"} 1\n", "halvane_fingerprint{kind=\"pci\"} 11\n", "halvane_fingerprint{kind=\"usb\"} 22\n",
          "halvane_fingerprint{kind=\"machine\"} 33\n"},
         {}},
        {true, false,
         {"halvane_bus_scan_success{bus=\"pci\"} 1\n", "halvane_bus_scan_success{bus=\"usb\"} 0\n",
          "halvane_devices_without_driver{bus=\"pci\"} 2\n", "halvane_fingerprint{kind=\"pci\"} 11\n",
          "address=\"0000:00:03.0\""},
         {"halvane_devices_without_driver{bus=\"usb\"}", "halvane_fingerprint{kind=\"usb\"}",
          "halvane_fingerprint{kind=\"machine\"}", "bus=\"usb\",address", "halvane_devices{bus=\"usb\""}},
        {false, true,
         {"halvane_bus_scan_success{bus=\"pci\"} 0\n", "halvane_bus_scan_success{bus=\"usb\"} 1\n",
          "halvane_devices_without_driver{bus=\"usb\"} 1\n", "halvane_fingerprint{kind=\"usb\"} 22\n"},
         {"halvane_devices_without_driver{bus=\"pci\"}", "halvane_fingerprint{kind=\"pci\"}",
          "halvane_fingerprint{kind=\"machine\"}", "bus=\"pci\",address", "halvane_devices{bus=\"pci\""}},
        {false, false,
         {"halvane_bus_scan_success{bus=\"pci\"} 0\n", "halvane_bus_scan_success{bus=\"usb\"} 0\n",
          "\nhalvane_scan_timestamp_seconds 1700000000\n"},
         {"halvane_device_info{", "halvane_devices{", "halvane_devices_without_driver{", "halvane_fingerprint{"}},
    };
    for (const Case& c : cases) {
        const std::string text = FormatPrometheus(LinuxDeviceDetails(devices), prints, ScanHealth{c.pci, c.usb, 1700000000});
        SCOPED_TRACE(text);
        for (const std::string& line : c.present) EXPECT_NE(text.find(line), std::string::npos) << line;
        for (const std::string& part : c.absent) EXPECT_EQ(text.find(part), std::string::npos) << part;
        EXPECT_NE(text.find("\nhalvane_scan_timestamp_seconds 1700000000\n"), std::string::npos);
    }
}

}  // namespace
