// The JSON document and the metrics from the registries alone, as the
// Windows program writes them: identifiers, names and installed state, and
// every field that only the Linux edition knows null or empty.
#include <gtest/gtest.h>

#include <cctype>

#include "report/device_details.h"
#include "report/json_report.h"
#include "report/prometheus_report.h"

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

TEST(DeviceDetails, FromRegistriesInOrderWithTableNamesOnly)
{
    Registries r;
    const std::vector<DeviceDetails> devices = RegistryDevices(&r.pci, &r.usb);
    ASSERT_EQ(devices.size(), 4u);
    struct Expected {
        DeviceKind bus;
        uint32_t vendor, device;
        bool vendorNamed, deviceNamed, installed;
    };
    // PCI in registry order (grouped by vendor), then USB.
    const Expected expected[] = {
        {DeviceKind::Pci, 0x8086, 0x1237, true, true, true},
        {DeviceKind::Pci, 0x8086, 0xfff0, true, false, false},
        {DeviceKind::Pci, 0xf00d, 0x0001, false, false, true},
        {DeviceKind::Usb, 0x046d, 0xc52b, true, true, false},
    };
    for (size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(i);
        const DeviceDetails& d = devices[i];
        EXPECT_EQ(d.bus, expected[i].bus);
        EXPECT_EQ(d.vendorId, expected[i].vendor);
        EXPECT_EQ(d.deviceId, expected[i].device);
        EXPECT_EQ(d.vendorName.has_value(), expected[i].vendorNamed);
        EXPECT_EQ(d.deviceName.has_value(), expected[i].deviceNamed);
        EXPECT_EQ(d.installed, expected[i].installed);
        EXPECT_FALSE(d.address || d.className || d.subsystem);
        EXPECT_TRUE(d.classCode.empty() && d.driver.empty() && d.revision.empty() && d.speed.empty());
    }
    EXPECT_EQ(devices[0].vendorName, std::optional<std::string>("Intel Corporation"));
    EXPECT_TRUE(RegistryDevices(nullptr, nullptr).empty());
}

TEST(DeviceDetails, JsonWritesWhatOnlyLinuxKnowsAsNull)
{
    Registries r;
    ScanFingerprints prints{};
    ReportSources sources{};
    sources.pciRegistry = &r.pci;
    sources.usbRegistry = &r.usb;
    sources.fingerprints = &prints;
    sources.environment = [](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "COMPUTERNAME") return std::string("BOX-7");
        return std::nullopt;
    };
    const std::string json = FormatJsonReport(sources, RegistryDevices(&r.pci, &r.usb));
    for (const char* line : {
             "    {\"name\": \"COMPUTERNAME\", \"value\": \"BOX-7\"},\n",
             "    {\"name\": \"PROCESSOR_IDENTIFIER\", \"value\": null}\n",
             "    {\"bus\": \"PCI\", \"address\": null, \"vendorId\": 32902, \"vendorHex\": \"8086\", \"deviceId\": 4663, "
             "\"deviceHex\": \"1237\", \"vendorName\": \"Intel Corporation\", \"deviceName\": \"440FX - 82441FX PMC "
             "[Natoma]\", \"class\": null, \"className\": null, \"subsystem\": null, \"revision\": null, \"driver\": null, "
             "\"speedMbps\": null, \"manufacturer\": null, \"product\": null, \"parent\": null, \"installed\": true},\n",
             "\"vendorId\": 61453, \"vendorHex\": \"f00d\", \"deviceId\": 1, \"deviceHex\": \"0001\", \"vendorName\": null, "
             "\"deviceName\": null,",
             "\"deviceHex\": \"c52b\", \"vendorName\": \"Logitech, Inc.\", \"deviceName\": \"Unifying Receiver\", \"class\": "
             "null, \"className\": null, \"subsystem\": null, \"revision\": null, \"driver\": null, \"speedMbps\": null, "
             "\"manufacturer\": null, \"product\": null, \"parent\": null, \"installed\": false}\n  ]\n}\n",
         })
        EXPECT_NE(json.find(line), std::string::npos) << line << "\n" << json;
}

// Stands for the Windows tables' code page: every name the documents show
// passes through the converter, the fallback test before it.
std::string Shout(const std::string& name)
{
    std::string out = name;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

TEST(DeviceDetails, EveryNameThroughTheConverter)
{
    Registries r;
    ScanFingerprints prints{};
    ReportSources sources{};
    sources.pciRegistry = &r.pci;
    sources.usbRegistry = &r.usb;
    sources.fingerprints = &prints;
    sources.nameToUtf8 = Shout;
    const std::vector<DeviceDetails> devices = RegistryDevices(&r.pci, &r.usb, Shout);
    EXPECT_EQ(devices[0].vendorName, std::optional<std::string>("INTEL CORPORATION"));
    EXPECT_EQ(devices[3].deviceName, std::optional<std::string>("UNIFYING RECEIVER"));
    EXPECT_FALSE(devices[2].vendorName);
    const std::string json = FormatJsonReport(sources, devices);
    for (const char* part : {"\"name\": \"INTEL CORPORATION\",\n", "\"name\": \"UNIFYING RECEIVER\", \"installed\"",
                             "\"vendorName\": \"LOGITECH, INC.\""})
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
    EXPECT_EQ(json.find("Intel"), std::string::npos) << json;
    EXPECT_NE(FormatPrometheus(devices, prints).find("vendor=\"LOGITECH, INC.\""), std::string::npos);
}

TEST(DeviceDetails, MetricsWithEmptyLinuxLabels)
{
    Registries r;
    ScanFingerprints prints{};
    prints.pciFingerprint = 0x2e20126;
    const std::string text = FormatPrometheus(RegistryDevices(&r.pci, &r.usb), prints);
    for (const char* line : {
             "\nhalvane_device_info{bus=\"pci\",address=\"\",vendor_id=\"8086\",device_id=\"1237\",vendor=\"Intel "
             "Corporation\",device=\"440FX - 82441FX PMC [Natoma]\",class=\"\",driver=\"\"} 1\n",
             "\nhalvane_device_info{bus=\"pci\",address=\"\",vendor_id=\"f00d\",device_id=\"0001\",vendor=\"\",device=\"\","
             "class=\"\",driver=\"\"} 1\n",
             "\nhalvane_devices{bus=\"pci\",class=\"\",class_name=\"\"} 3\n",
             "\nhalvane_devices{bus=\"usb\",class=\"\",class_name=\"\"} 1\n",
             "\nhalvane_fingerprint{kind=\"pci\"} 48365862\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

}  // namespace
