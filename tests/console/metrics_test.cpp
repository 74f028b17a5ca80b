// The metrics text: label values that any bytes can reach, and counts.
#include <gtest/gtest.h>

#include <set>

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
        {"a\"b\\c\nd", "a\\\"b\\\\\\\\c\\\\x0ad"},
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
    // A byte that is no UTF-8 and the text that shows it are two values.
    const std::string distinct[] = {"0000:00:05.0\xff", "0000:00:05.0\\xff", "0000:00:05.0\\\\xff", "0000:00:05.0\\\xff",
                                    "\x1b", "\\x1b", "\xE2\x80\xAE", "\\u202e", "\n", "\\x0a", "\\", "\\\\"};
    std::set<std::string> values;
    for (const std::string& text : distinct) values.insert(PrometheusLabelValue(text));
    EXPECT_EQ(values.size(), sizeof distinct / sizeof distinct[0]);
}

TEST(Prometheus, CountsPerBusAndClassAndFingerprints)
{
    auto device = [](DeviceKind bus, const char* address, uint32_t classCode, bool hasClass) {
        DeviceRecord d;
        d.bus = bus;
        d.address = address;
        d.vendorId = 0xfff0;  // in neither list
        d.deviceId = 0x1234;
        if (hasClass) d.classCode = classCode;
        return d;
    };
    const std::vector<DeviceRecord> devices = {
        device(DeviceKind::Pci, "0000:00:01.0", 0x020000, true),
        device(DeviceKind::Pci, "0000:00:02.0", 0x020000, true),
        device(DeviceKind::Pci, "0000:00:03.0", 0, false),
        device(DeviceKind::Usb, "1-1", 0x090000, true),
    };
    ScanFingerprints prints{};
    prints.pciFingerprint = 1;
    prints.usbFingerprint = 2;
    prints.machineFingerprint = 4294967295u;
    const std::string text = FormatPrometheus(LinuxNamedDevices(devices), prints, ScanHealth{{{true, true}}, 1700000000});
    for (const char* line : {
             "halvane_devices{bus=\"pci\",class=\"\",class_name=\"\"} 1\n",
             "halvane_devices{bus=\"pci\",class=\"0200\",class_name=\"Ethernet controller\"} 2\n",
             "halvane_devices{bus=\"usb\",class=\"09\",class_name=\"Hub\"} 1\n",
             "halvane_fingerprint{kind=\"machine\"} 4294967295\n",
             "halvane_device_info{bus=\"usb\",address=\"1-1\",vendor_id=\"fff0\",device_id=\"1234\",vendor=\"\",device=\"\","
             "class=\"09\",driver=\"\",driver_version=\"\",driver_date=\"\",driver_provider=\"\"} 1\n",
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
        DeviceRecord d;
        d.bus = bus;
        d.address = address;
        d.vendorId = 0xfff0;
        d.deviceId = 0x1234;
        d.installed = bound;
        d.classCode = classCode;
        return d;
    };
    // The host and ISA bridges without a driver are not counted: they need none.
    const std::vector<DeviceRecord> devices = {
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
        const std::string text = FormatPrometheus(LinuxNamedDevices(devices), prints, ScanHealth{{{c.pci, c.usb}}, 1700000000});
        SCOPED_TRACE(text);
        for (const std::string& line : c.present) EXPECT_NE(text.find(line), std::string::npos) << line;
        for (const std::string& part : c.absent) EXPECT_EQ(text.find(part), std::string::npos) << part;
        EXPECT_NE(text.find("\nhalvane_scan_timestamp_seconds 1700000000\n"), std::string::npos);
    }
}

// The health series: each link figure known, a narrowed flag only where the
// link can be judged, AER totals as counters, USB capability where the
// version is known, problem codes other than 0 (22, disabled, too), and per
// bus read the count of devices with a fault (a disabled device is none).
TEST(Prometheus, HealthSeriesOfEachDevice)
{
    auto device = [](DeviceKind bus, const char* address, uint32_t id) {
        NamedDevice d;
        d.bus = bus;
        d.address = address;
        d.vendorId = 0x8086;
        d.deviceId = id;
        d.installed = true;
        return d;
    };
    NamedDevice narrowed = device(DeviceKind::Pci, "0000:02:00.0", 0x1533);
    narrowed.health.link = {"8GT/s", "16GT/s", 4, 16};
    narrowed.health.port = {"16GT/s", "16GT/s", 16, 16};
    narrowed.health.aer[AerCorrectable] = 12;
    narrowed.health.aer[AerFatal] = 0;
    NamedDevice idle = device(DeviceKind::Pci, "0000:03:00.0", 0x10d3);
    idle.health.link = {"2.5GT/s", "5GT/s", 1, 1};
    idle.health.port = {"5GT/s", "5GT/s", 1, 1};
    NamedDevice noPort = device(DeviceKind::Pci, "0000:04:00.0", 0x2922);  // the port's figures not known
    noPort.health.link = {"8GT/s", "8GT/s", 4, 16};
    NamedDevice failed = device(DeviceKind::Pci, "", 0x1234);  // Windows: no address, no link
    failed.health.problemCode = 43;
    NamedDevice disabled = device(DeviceKind::Pci, "", 0x5678);
    disabled.health.problemCode = ProblemDisabled;
    NamedDevice fine = device(DeviceKind::Pci, "", 0x9abc);
    fine.health.problemCode = 0;
    NamedDevice slow = device(DeviceKind::Usb, "2-1", 0x0781);
    slow.health.usbVersion = "3.20";
    slow.speed = "480";
    slow.health.portPeer = UsbPortPeer::Peer;
    NamedDevice fast = device(DeviceKind::Usb, "2-2", 0x0782);
    fast.health.usbVersion = "3.10";
    fast.speed = "5000";
    NamedDevice unknownVersion = device(DeviceKind::Usb, "1-1", 0x0783);
    unknownVersion.speed = "480";
    const std::vector<NamedDevice> devices = {narrowed, idle, noPort, failed, disabled, fine, slow, fast, unknownVersion};

    const std::string ids = "bus=\"pci\",address=\"0000:02:00.0\",vendor_id=\"8086\",device_id=\"1533\"";
    const std::string idleIds = "bus=\"pci\",address=\"0000:03:00.0\",vendor_id=\"8086\",device_id=\"10d3\"";
    const std::string noPortIds = "bus=\"pci\",address=\"0000:04:00.0\",vendor_id=\"8086\",device_id=\"2922\"";
    const std::string slowIds = "bus=\"usb\",address=\"2-1\",vendor_id=\"8086\",device_id=\"0781\"";
    const std::string fastIds = "bus=\"usb\",address=\"2-2\",vendor_id=\"8086\",device_id=\"0782\"";
    const std::vector<std::string> expected = {
        "halvane_pcie_link_speed_gts{" + ids + ",kind=\"current\"} 8",
        "halvane_pcie_link_speed_gts{" + ids + ",kind=\"max\"} 16",
        "halvane_pcie_link_speed_gts{" + ids + ",kind=\"port_max\"} 16",
        "halvane_pcie_link_speed_gts{" + idleIds + ",kind=\"current\"} 2.5",
        "halvane_pcie_link_speed_gts{" + idleIds + ",kind=\"max\"} 5",
        "halvane_pcie_link_speed_gts{" + idleIds + ",kind=\"port_max\"} 5",
        "halvane_pcie_link_speed_gts{" + noPortIds + ",kind=\"current\"} 8",
        "halvane_pcie_link_speed_gts{" + noPortIds + ",kind=\"max\"} 8",
        "halvane_pcie_link_width{" + ids + ",kind=\"current\"} 4",
        "halvane_pcie_link_width{" + ids + ",kind=\"max\"} 16",
        "halvane_pcie_link_width{" + ids + ",kind=\"port_max\"} 16",
        "halvane_pcie_link_width{" + idleIds + ",kind=\"current\"} 1",
        "halvane_pcie_link_width{" + idleIds + ",kind=\"max\"} 1",
        "halvane_pcie_link_width{" + idleIds + ",kind=\"port_max\"} 1",
        "halvane_pcie_link_width{" + noPortIds + ",kind=\"current\"} 4",
        "halvane_pcie_link_width{" + noPortIds + ",kind=\"max\"} 16",
        "halvane_pcie_link_narrowed{" + ids + "} 1",
        "halvane_pcie_link_narrowed{" + idleIds + "} 0",
        "halvane_pcie_aer_errors_total{" + ids + ",severity=\"correctable\"} 12",
        "halvane_pcie_aer_errors_total{" + ids + ",severity=\"fatal\"} 0",
        "halvane_usb_below_capability{" + slowIds + "} 1",
        "halvane_usb_below_capability{" + fastIds + "} 0",
        "halvane_usb_port_could_do_better{" + slowIds + "} 1",
        "halvane_device_problem_code{bus=\"pci\",address=\"\",vendor_id=\"8086\",device_id=\"1234\"} 43",
        "halvane_device_problem_code{bus=\"pci\",address=\"\",vendor_id=\"8086\",device_id=\"5678\"} 22",
        "halvane_devices_with_fault{bus=\"pci\"} 2",
        "halvane_devices_with_fault{bus=\"usb\"} 1",
    };
    const std::string text = FormatPrometheus(devices, ScanFingerprints{}, ScanHealth{{{true, true}}, 1700000000});
    std::vector<std::string> health;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        for (const char* family : {"halvane_pcie_", "halvane_usb_", "halvane_device_problem", "halvane_devices_with_fault"})
            if (line.rfind(family, 0) == 0) health.push_back(line);
    }
    EXPECT_EQ(health, expected) << text;
    EXPECT_NE(text.find("# TYPE halvane_pcie_aer_errors_total counter\n"), std::string::npos);
    for (const char* family : {"halvane_pcie_link_speed_gts", "halvane_pcie_link_width", "halvane_pcie_link_narrowed",
                               "halvane_usb_below_capability", "halvane_usb_port_could_do_better",
                               "halvane_device_problem_code", "halvane_devices_with_fault"})
        EXPECT_NE(text.find(std::string("# TYPE ") + family + " gauge\n"), std::string::npos) << family;

    // A bus not read counts no faults; a machine without health figures
    // has no health families, only its fault counts at 0.
    const std::string usbOnly = FormatPrometheus(devices, ScanFingerprints{}, ScanHealth{{{false, true}}, 1700000000});
    EXPECT_EQ(usbOnly.find("halvane_devices_with_fault{bus=\"pci\"}"), std::string::npos);
    EXPECT_EQ(usbOnly.find("halvane_pcie_"), std::string::npos);
    EXPECT_NE(usbOnly.find("halvane_devices_with_fault{bus=\"usb\"} 1\n"), std::string::npos);
    const std::string plain = FormatPrometheus({device(DeviceKind::Pci, "0000:00:00.0", 0x1237)}, ScanFingerprints{},
                                               ScanHealth{{{true, true}}, 1700000000});
    EXPECT_EQ(plain.find("halvane_pcie_"), std::string::npos);
    EXPECT_EQ(plain.find("halvane_usb_"), std::string::npos);
    EXPECT_NE(plain.find("\nhalvane_devices_with_fault{bus=\"pci\"} 0\nhalvane_devices_with_fault{bus=\"usb\"} 0\n"),
              std::string::npos);
}

}  // namespace
