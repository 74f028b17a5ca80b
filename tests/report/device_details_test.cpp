// The JSON document and the metrics from the registries alone, as the
// Windows program writes them: identifiers, names and installed state, and
// every field that only the Linux edition knows null or empty.
#include <gtest/gtest.h>

#include <cctype>

#include "report/csv_report.h"
#include "report/device_details.h"
#include "report/json_report.h"
#include "report/prometheus_report.h"
#include "tests/common/id_lists.h"

namespace {

struct Registries {
    DeviceRegistry pci{DeviceKind::Pci};
    DeviceRegistry usb{DeviceKind::Usb};
    Registries()
    {
        pci.AddDevice(0x8086, 0x1237, true);
        usb.AddDevice(0x046d, 0xc52b, false);
        pci.AddDevice(0xf00d, 0x0001, true);   // in no table: both names fall back
        pci.AddDevice(0x8086, 0xfff0, false);  // known vendor, unknown device
        usb.AddDevice(0x046d, 0xc52b, true);   // again: the first state stays
    }
};

TEST(NamedDevice, FromRegistriesInOrderWithTableNamesOnly)
{
    Registries r;
    const std::vector<NamedDevice> devices = RegistryDevices({{&r.pci, &r.usb}});
    ASSERT_EQ(devices.size(), 4u);
    struct Expected {
        DeviceKind bus;
        uint32_t vendor, device;
        bool installed;
    };
    // PCI in registry order (grouped by vendor), then USB.
    // Names are what the lists hold now, none where they hold nothing.
    const Expected expected[] = {
        {DeviceKind::Pci, 0x8086, 0x1237, true},
        {DeviceKind::Pci, 0x8086, 0xfff0, false},
        {DeviceKind::Pci, 0xf00d, 0x0001, true},
        {DeviceKind::Usb, 0x046d, 0xc52b, false},
    };
    for (size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(i);
        const NamedDevice& d = devices[i];
        EXPECT_EQ(d.bus, expected[i].bus);
        EXPECT_EQ(d.vendorId, expected[i].vendor);
        EXPECT_EQ(d.deviceId, expected[i].device);
        EXPECT_EQ(d.names.vendor, ListedVendorName(d.bus, expected[i].vendor));
        EXPECT_EQ(d.names.device, ListedDeviceName(d.bus, expected[i].vendor, expected[i].device));
        EXPECT_EQ(d.installed, expected[i].installed);
        EXPECT_FALSE(d.address || d.names.className || d.subsystem);
        EXPECT_FALSE(d.classCode || d.driver || d.revision || d.speed);
    }
    EXPECT_TRUE(RegistryDevices({}).empty());
}

TEST(NamedDevice, JsonWritesWhatOnlyLinuxKnowsAsNull)
{
    Registries r;
    ScanFingerprints prints{};
    ReportSources sources{};
    sources.registries[DeviceKind::Pci] = &r.pci;
    sources.registries[DeviceKind::Usb] = &r.usb;
    sources.fingerprints = &prints;
    sources.environment = [](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "COMPUTERNAME") return std::string("BOX-7");
        return std::nullopt;
    };
    const std::string json = FormatJsonReport(sources, RegistryDevices({{&r.pci, &r.usb}}));
    for (const std::string line : {
             "    {\"name\": \"COMPUTERNAME\", \"value\": \"BOX-7\"},\n",
             "    {\"name\": \"PROCESSOR_IDENTIFIER\", \"value\": null}\n",
             "    {\"bus\": \"PCI\", \"address\": null, \"instanceId\": null, \"vendorId\": 32902, \"vendorHex\": \"8086\", \"deviceId\": 4663, "
             "\"deviceHex\": \"1237\", \"vendorName\": \"{pci:8086}\", \"deviceName\": \"{pci:8086:1237}\", \"vendorNameSource\": \"ids\", \"deviceNameSource\": \"ids\", \"class\": null, \"className\": null, \"subsystem\": null, \"revision\": null, \"driver\": null, "
             "\"driverVersion\": null, \"driverDate\": null, \"driverProvider\": null, \"speedMbps\": null, \"manufacturer\": null, \"product\": null, \"parent\": null, \"numaNode\": null, \"serial\": null, \"link\": null, \"aer\": null, \"usbVersion\": null, \"belowCapability\": null, "
             "\"portCouldDoBetter\": null, \"problemCode\": null, \"installed\": true},\n",
             "\"vendorId\": 61453, \"vendorHex\": \"f00d\", \"deviceId\": 1, \"deviceHex\": \"0001\", \"vendorName\": null, "
             "\"deviceName\": null, \"vendorNameSource\": null, \"deviceNameSource\": null,",
             "\"deviceHex\": \"c52b\", \"vendorName\": \"{usb:046d}\", \"deviceName\": \"{usb:046d:c52b}\", \"vendorNameSource\": \"ids\", \"deviceNameSource\": \"ids\", \"class\": "
             "null, \"className\": null, \"subsystem\": null, \"revision\": null, \"driver\": null, "
             "\"driverVersion\": null, \"driverDate\": null, \"driverProvider\": null, \"speedMbps\": null, "
             "\"manufacturer\": null, \"product\": null, \"parent\": null, \"numaNode\": null, \"serial\": null, \"link\": null, \"aer\": null, \"usbVersion\": null, \"belowCapability\": null, "
             "\"portCouldDoBetter\": null, \"problemCode\": null, \"installed\": false}\n  ]\n}\n",
         })
        EXPECT_NE(json.find(FillListedIds(line)), std::string::npos) << FillListedIds(line) << "\n" << json;
}

// The system's names of a device fill only what the tables lack, each
// marked "system". The CSV shows the sources after
// today's columns and guards the system's texts as a device's own.
TEST(NamedDevice, SystemNamesFillOnlyWhatTheTablesLack)
{
    Registries r;
    // What the system calls each device, as the Windows reader sets it on
    // the records; an empty text is no name.
    struct SystemName {
        DeviceKind bus;
        uint32_t vendorId, deviceId;
        std::optional<std::string> vendor, device;
    };
    const SystemName given[] = {
        {DeviceKind::Pci, 0xf00d, 0x0001, std::string("Acme"), std::string("=Widget")},
        {DeviceKind::Pci, 0x8086, 0x1237, std::string("Not the tables' name"), std::string("Not the tables' name")},
        {DeviceKind::Pci, 0x8086, 0xfff0, std::string(""), std::string("Controller")},
        {DeviceKind::Usb, 0x046d, 0xc52b, std::nullopt, std::string("")},
    };
    std::vector<NamedDevice> devices;
    for (NamedDevice d : RegistryDevices({{&r.pci, &r.usb}})) {
        for (const SystemName& name : given)
            if (name.bus == d.bus && name.vendorId == d.vendorId && name.deviceId == d.deviceId) {
                d.systemVendorName = name.vendor;
                d.systemDeviceName = name.device;
            }
        const DeviceRegistry& registry = d.bus == DeviceKind::Pci ? r.pci : r.usb;
        devices.push_back(NameDevice(DeviceRecord(d), TableNames{ListedVendorName(registry, d.vendorId),
                                                                 ListedDeviceName(registry, d.vendorId, d.deviceId)}));
    }
    struct Expected {
        std::optional<std::string> vendor, device;
        NameSource vendorSource, deviceSource;
    };
    const Expected expected[] = {
        {ListedVendorName(DeviceKind::Pci, 0x8086), ListedDeviceName(DeviceKind::Pci, 0x8086, 0x1237), NameSource::Ids,
         NameSource::Ids},
        {ListedVendorName(DeviceKind::Pci, 0x8086), std::string("Controller"), NameSource::Ids, NameSource::System},
        {std::string("Acme"), std::string("=Widget"), NameSource::System, NameSource::System},
        {ListedVendorName(DeviceKind::Usb, 0x046d), ListedDeviceName(DeviceKind::Usb, 0x046d, 0xc52b), NameSource::Ids,
         NameSource::Ids},
    };
    ASSERT_EQ(devices.size(), 4u);
    for (size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(devices[i].names.vendor, expected[i].vendor);
        EXPECT_EQ(devices[i].names.device, expected[i].device);
        EXPECT_EQ(devices[i].names.vendorSource, expected[i].vendorSource);
        EXPECT_EQ(devices[i].names.deviceSource, expected[i].deviceSource);
    }
    ScanFingerprints prints{};
    ReportSources sources{};
    sources.registries[DeviceKind::Pci] = &r.pci;
    sources.registries[DeviceKind::Usb] = &r.usb;
    sources.fingerprints = &prints;
    sources.environment = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    EXPECT_NE(FormatJsonReport(sources, devices)
                  .find("\"vendorName\": \"Acme\", \"deviceName\": \"=Widget\", \"vendorNameSource\": \"system\", "
                        "\"deviceNameSource\": \"system\""),
              std::string::npos);
    const std::string csv = FormatCsvReport(devices, false);
    EXPECT_EQ(csv.substr(0, csv.find('\r')).substr(csv.find(",installed,")),
              ",installed,vendor_name_source,device_name_source,link_speed,link_width,link_max_speed,link_max_width,"
              "port_max_speed,port_max_width,link_narrowed,aer_correctable,aer_nonfatal,aer_fatal,usb_version,"
              "below_capability,port_could_do_better,problem_code,numa_node,serial,instance_id,driver_version,driver_date,"
              "driver_provider");
    // The Windows program knows no health here: its columns are empty.
    EXPECT_NE(csv.find("\r\nPCI,,f00d,0001,Acme,'=Widget,,,,,,,,,true,system,system,,,,,,,,,,,,,,,,,,,,\r\n"), std::string::npos)
        << csv;
    // Its problem code, where the system tells it, is in the row (before the
    // NUMA node, the serial, the instance ID and the driver package, not
    // known here) and the device's health in
    // the JSON document (0 is a code too: none).
    for (uint32_t code : {43u, 0u}) {
        devices[2].health.problemCode = code;
        const std::string row = "\r\nPCI,,f00d,0001,Acme,'=Widget,,,,,,,,,true,system,system,,,,,,,,,,,,,," +
                                std::to_string(code) + ",,,,,,\r\n";
        EXPECT_NE(FormatCsvReport(devices, false).find(row), std::string::npos) << code;
        EXPECT_NE(JsonDeviceObject(devices[2]).find("\"portCouldDoBetter\": null, \"problemCode\": " +
                                                    std::to_string(code) + ", \"installed\": true}"),
                  std::string::npos)
            << code;
    }
}

// Each source reads back as written; anything else is the tables'.
TEST(NamedDevice, NameSourcesReadBackAsWritten)
{
    for (NameSource source : {NameSource::Ids, NameSource::Device, NameSource::System})
        EXPECT_EQ(NameSourceFrom(std::string(NameSourceText(source))), source);
    EXPECT_STREQ(NameSourceText(NameSource::System), "system");
    EXPECT_EQ(NameSourceFrom(std::string("System")), NameSource::Ids);
    EXPECT_EQ(NameSourceFrom(std::nullopt), NameSource::Ids);
}

// Stands for the Windows tables' code page: every name the documents show
// passes through the converter, the fallback test before it.
std::string Shout(const std::string& name)
{
    std::string out = name;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

TEST(NamedDevice, EveryNameThroughTheConverter)
{
    Registries r;
    ScanFingerprints prints{};
    ReportSources sources{};
    sources.registries[DeviceKind::Pci] = &r.pci;
    sources.registries[DeviceKind::Usb] = &r.usb;
    sources.fingerprints = &prints;
    sources.nameToUtf8 = Shout;
    const std::vector<NamedDevice> devices = RegistryDevices({{&r.pci, &r.usb}}, Shout);
    const std::string intel = Shout(ExpectedVendorName(DeviceKind::Pci, 0x8086));
    const std::string receiver = Shout(ExpectedDeviceName(DeviceKind::Usb, 0x046d, 0xc52b));
    const std::string logitech = Shout(ExpectedVendorName(DeviceKind::Usb, 0x046d));
    EXPECT_EQ(devices[0].names.vendor, intel);
    EXPECT_EQ(devices[3].names.device, receiver);
    EXPECT_FALSE(devices[2].names.vendor);
    const std::string json = FormatJsonReport(sources, devices);
    for (const std::string& part : {"\"name\": \"" + intel + "\",\n", "\"name\": \"" + receiver + "\", \"installed\"",
                                    "\"vendorName\": \"" + logitech + "\""})
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
    EXPECT_EQ(json.find(ExpectedVendorName(DeviceKind::Pci, 0x8086)), std::string::npos) << json;
    EXPECT_NE(FormatPrometheus(devices, prints, ScanHealth{}).find("vendor=\"" + logitech + "\""), std::string::npos);
}

TEST(NamedDevice, MetricsWithEmptyLinuxLabels)
{
    Registries r;
    ScanFingerprints prints{};
    prints.pciFingerprint = 0x2e20126;
    const std::string text = FormatPrometheus(RegistryDevices({{&r.pci, &r.usb}}), prints, ScanHealth{{{true, true}}, 1700000000});
    for (const std::string line : {
             "\nhalvane_device_info{bus=\"pci\",address=\"\",vendor_id=\"8086\",device_id=\"1237\",vendor=\"{pci:8086}\",device=\"{pci:8086:1237}\",class=\"\",driver=\"\",driver_version=\"\",driver_date=\"\",driver_provider=\"\"} 1\n",
             "\nhalvane_device_info{bus=\"pci\",address=\"\",vendor_id=\"f00d\",device_id=\"0001\",vendor=\"\",device=\"\","
             "class=\"\",driver=\"\",driver_version=\"\",driver_date=\"\",driver_provider=\"\"} 1\n",
             "\nhalvane_devices{bus=\"pci\",class=\"\",class_name=\"\"} 3\n",
             "\nhalvane_devices{bus=\"usb\",class=\"\",class_name=\"\"} 1\n",
             "\nhalvane_fingerprint{kind=\"pci\"} 48365862\n",
             // Not installed on Windows counts as without a driver.
             "\nhalvane_devices_without_driver{bus=\"pci\"} 1\n",
             "\nhalvane_devices_without_driver{bus=\"usb\"} 1\n",
             "\nhalvane_scan_timestamp_seconds 1700000000\n",
         })
        EXPECT_NE(text.find(FillListedIds(line)), std::string::npos) << FillListedIds(line) << "\n" << text;
}

}  // namespace
