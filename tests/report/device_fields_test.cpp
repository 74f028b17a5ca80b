// The device field table as the documents use it: what the JSON document
// writes of a device, the saved-document reader takes back whole, so that a
// diff against a saved document compares what was saved; each change the
// diff finds it words as its own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "report/device_fields.h"
#include "report/json_report.h"
#include "report/saved_document.h"

namespace {

// A PCI function and a USB device with every fact their bus can have, none
// at a default value, and names from each source.
std::vector<NamedDevice> FullDevices()
{
    NamedDevice pci;
    pci.bus = DeviceKind::Pci;
    pci.vendorId = 0x8086, pci.deviceId = 0x1533;
    pci.installed = true;
    pci.address = "0000:03:00.0";
    pci.parent = "0000:00:1c.4";
    pci.classCode = 0x020000;
    pci.subsystem = SubsystemIds{0x15d9, 0x1533};
    pci.revision = 0x03;
    pci.driver = "igb";
    pci.numaNode = 1;
    pci.instanceId = "/devices/pci0000:00/0000:00:1c.4/0000:03:00.0";
    pci.driverVersion = "5.15.0-k";
    pci.driverDate = "2023-04-27";
    pci.driverProvider = "Intel";
    pci.names = {std::string("Intel Corporation"), std::string("I210 \"Gigabit\""), NameSource::Ids, NameSource::System,
                 std::string("Ethernet controller"), std::string("Super Micro I210")};
    pci.health.link = {"2.5GT/s", "5GT/s", 1u, 4u};
    pci.health.port = {std::nullopt, "8GT/s", std::nullopt, 8u};
    pci.health.aer[AerCorrectable] = 18446744073709551615ull;
    pci.health.aer[AerNonFatal] = 0;
    pci.health.aer[AerFatal] = 2;
    pci.health.problemCode = 43;

    NamedDevice usb;
    usb.bus = DeviceKind::Usb;
    usb.vendorId = 0x0781, usb.deviceId = 0x5581;
    usb.address = "2-1.4";
    usb.parent = "2-1";
    usb.classCode = 0x080650;
    usb.revision = 0x0100;
    usb.driver = "usb-storage";
    usb.speed = "1.5";
    usb.manufacturer = " SanDisk\n";
    usb.product = "=Ultra";
    usb.serial = "4C530001";
    usb.instanceId = "USB\\VID_0781&PID_5581\\4C530001";
    usb.names = {std::string("SanDisk"), std::string("=Ultra"), NameSource::Device, NameSource::Device,
                 std::string("Mass Storage"), std::nullopt};
    usb.health.usbVersion = "3.20";
    usb.health.portPeer = UsbPortPeer::NoPeer;
    usb.health.problemCode = 0;
    return {pci, usb};
}

std::string Document(const std::vector<NamedDevice>& devices)
{
    std::string doc = "{\"format\": \"halvane-report\", \"formatVersion\": 2, "
                      "\"fingerprints\": {\"pci\": 1, \"usb\": 2, \"machine\": 3}, \"devices\": [\n";
    for (size_t i = 0; i < devices.size(); ++i) doc += (i ? ",\n" : "") + JsonDeviceObject(devices[i]);
    return doc + "]}\n";
}

// Every member the writer gives a device, read back and written again, is
// the same; and the devices above give every row a value, so no row escapes.
TEST(DeviceFields, EveryFieldSurvivesASavedDocument)
{
    const std::vector<NamedDevice> devices = FullDevices();
    SavedDocument saved;
    std::string error;
    ASSERT_TRUE(ReadSavedDocument(Document(devices), saved, error)) << error;
    ASSERT_EQ(saved.devices.size(), devices.size());
    std::set<std::string> known;
    for (size_t i = 0; i < devices.size(); ++i) {
        const std::string written = JsonDeviceObject(devices[i]);
        EXPECT_EQ(JsonDeviceObject(saved.devices[i]), written);
        const nlohmann::json object = nlohmann::json::parse(written);
        for (const auto& [key, value] : object.items()) {
            if (value.is_object())
                for (const auto& [inner, innerValue] : value.items()) {
                    if (!innerValue.is_null()) known.insert(key + "." + inner);
                }
            else if (!value.is_null())
                known.insert(key);
        }
    }
    for (const DeviceFieldRow& row : DeviceFieldTable()) {
        const std::string name = GroupKey(row.group) ? std::string(GroupKey(row.group)) + "." + row.json : row.json;
        EXPECT_TRUE(known.count(name)) << name << " has no value in the devices above";
    }
}

// Each change the diff can find has its own name and wording, which says
// what the field became: the fault a row added without its own wording
// would make (another field's words).
TEST(DeviceFields, EachChangeIsWordedAsItself)
{
    const NamedDevice before = FullDevices()[0];
    NamedDevice after = before;
    after.driver = "e1000e";
    after.installed = false;
    after.revision = 0x04;
    after.speed = "480";
    after.health.link.width = 4u;
    after.health.problemCode = 10;
    after.driverVersion = "5.16.1-k";
    after.driverProvider = "Microsoft";
    after.instanceId = "PCI\\VEN_8086&DEV_1533\\4&1";
    NamedDevice usbBefore = FullDevices()[1], usbAfter = usbBefore;
    usbAfter.speed = "5000";
    // The same version rebuilt.
    NamedDevice rebuilt = before;
    rebuilt.driverDate = "2024-01-09";
    const struct {
        const char* name;
        bool byAddress;
        const NamedDevice &a, &b;
        const char* wording;
    } cases[] = {
        {"driver", true, before, after, "driver igb -> e1000e"},
        {"installed", false, before, after, "no longer installed"},
        {"revision", true, before, after, "rev 03 -> 04"},
        {"speed", true, usbBefore, usbAfter, "speed 1.5M -> 5000M"},
        {"narrowed", true, before, after, "link no longer narrowed"},
        {"belowCapability", true, usbBefore, usbAfter, "no longer below its capability"},
        {"problemCode", true, before, after, "problem code 43 -> 10"},
        {"driverVersion", true, before, after, "driver version 5.15.0-k -> 5.16.1-k"},
        {"driverDate", true, before, rebuilt, "driver date 2023-04-27 -> 2024-01-09"},
        {"driverProvider", false, before, after, "driver provider Intel -> Microsoft"},
    };
    std::set<std::string> named;
    for (const DeviceFieldRow* row : DiffFieldRows()) {
        SCOPED_TRACE(row->diffName);
        EXPECT_TRUE(named.insert(row->diffName).second) << "named twice";
        ASSERT_TRUE(row->changed && row->wording);
        bool found = false;
        for (const auto& c : cases) {
            if (std::string(c.name) != row->diffName) continue;
            found = true;
            EXPECT_TRUE(row->changed(c.a, c.b, c.byAddress));
            EXPECT_FALSE(row->changed(c.a, c.a, c.byAddress));
            EXPECT_EQ(row->wording(c.a, c.b), c.wording);
        }
        EXPECT_TRUE(found) << "a change without a case here";
    }
    EXPECT_EQ(named.size(), sizeof cases / sizeof cases[0]);
}

// The driver package's facts are compared only where both sides know them
// (a document from before they were written, or a driver built into the
// kernel, is no change); a new date is a line of its own only under the
// same version, as a new version brings its own date.
TEST(DeviceFields, DriverPackageChangesOnlyWhereBothKnowIt)
{
    auto changes = [](const NamedDevice& a, const NamedDevice& b) {
        std::string names;
        for (const DeviceFieldRow* row : DiffFieldRows())
            if (row->changed(a, b, true)) names += std::string(names.empty() ? "" : " ") + row->diffName;
        return names;
    };
    auto package = [](std::optional<std::string> version, std::optional<std::string> date,
                      std::optional<std::string> provider) {
        NamedDevice d = FullDevices()[0];
        d.driverVersion = version, d.driverDate = date, d.driverProvider = provider;
        return d;
    };
    const std::optional<std::string> none;
    const struct {
        NamedDevice before, after;
        const char* changes;
    } cases[] = {
        {package("1.0", "2023-01-01", "A"), package("1.0", "2023-01-01", "A"), ""},
        {package("1.0", none, none), package("1.1", none, none), "driverVersion"},
        {package(none, none, none), package("1.1", none, none), ""},
        {package("1.0", none, none), package(none, none, none), ""},
        {package("1.0", "2023-01-01", "A"), package("1.1", "2024-01-01", "A"), "driverVersion"},
        {package("1.0", "2023-01-01", "A"), package("1.0", "2024-01-01", "A"), "driverDate"},
        {package(none, "2023-01-01", "A"), package("1.0", "2024-01-01", "A"), "driverDate"},
        {package("1.0", "2023-01-01", "A"), package("1.1", "2024-01-01", "B"), "driverVersion driverProvider"},
        {package("1.0", none, "A"), package("1.0", none, "B"), "driverProvider"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(JsonDeviceObject(c.before) + " / " + JsonDeviceObject(c.after));
        EXPECT_EQ(changes(c.before, c.after), c.changes);
    }
}

// A document's class and revision are taken back only in the writer's own
// spelling for their bus; any other text is not known, never a change.
TEST(DeviceFields, ClassAndRevisionReadBackInTheWritersSpellingOnly)
{
    const struct {
        DeviceKind bus;
        const char* text;
        std::optional<uint32_t> classCode, revision;
    } cases[] = {
        {DeviceKind::Pci, "0200", 0x020000, std::nullopt}, {DeviceKind::Pci, "0a", std::nullopt, 0x0a},
        {DeviceKind::Pci, "0A", std::nullopt, std::nullopt}, {DeviceKind::Pci, "12.11", std::nullopt, std::nullopt},
        {DeviceKind::Usb, "03", 0x030000, std::nullopt},     {DeviceKind::Usb, "12.11", std::nullopt, 0x1211},
        {DeviceKind::Usb, "2.00", std::nullopt, 0x0200},     {DeviceKind::Usb, "02.00", std::nullopt, std::nullopt},
        {DeviceKind::Usb, "0200", std::nullopt, std::nullopt}, {DeviceKind::Usb, ".11", std::nullopt, std::nullopt},
        {DeviceKind::Pci, "", std::nullopt, std::nullopt},   {DeviceKind::Pci, "+200", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ClassCodeFrom(c.bus, c.text), c.classCode);
        EXPECT_EQ(RevisionFrom(c.bus, c.text), c.revision);
    }
}

}  // namespace
