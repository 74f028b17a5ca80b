// The diff of two saved documents: which devices count as the same, what
// counts as a change, the lines and summary a user reads, the exit status,
// and the documents the reader refuses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report/hardware_diff.h"
#include "report/json_report.h"

namespace {

NamedDevice Pci(const char* address, uint32_t vendor, uint32_t device, const char* vendorName, const char* deviceName,
                  const char* driver, const char* classCode = "0200", const char* className = "Ethernet controller")
{
    NamedDevice d;
    d.bus = DeviceKind::Pci;
    d.address = address;
    d.vendorId = vendor, d.deviceId = device;
    d.names.vendor = vendorName, d.names.device = deviceName;
    d.classCode = ClassCodeFrom(DeviceKind::Pci, classCode), d.names.className = className;
    d.revision = 0x02;
    if (driver[0]) d.driver = driver;
    d.installed = driver[0] != '\0';
    return d;
}

NamedDevice Usb(const char* address, uint32_t vendor, uint32_t device, const char* vendorName, const char* deviceName,
                  const char* speed = "12")
{
    NamedDevice d;
    d.bus = DeviceKind::Usb;
    d.address = address;
    d.vendorId = vendor, d.deviceId = device;
    d.names.vendor = vendorName, d.names.device = deviceName;
    d.classCode = 0x030000, d.names.className = "Human Interface Device";
    d.revision = 0x1211;
    d.speed = speed;
    d.driver = "usb";
    d.installed = true;
    return d;
}

// As the Windows program has it: IDs, names and install state only.
NamedDevice Windows(DeviceKind bus, uint32_t vendor, uint32_t device, const char* vendorName, const char* deviceName,
                      bool installed)
{
    NamedDevice d;
    d.bus = bus;
    d.vendorId = vendor, d.deviceId = device;
    d.names.vendor = vendorName, d.names.device = deviceName;
    d.installed = installed;
    return d;
}

// A document in the writer's own device lines; fingerprints given, as the
// diff takes them from the document.
std::string Document(const std::vector<NamedDevice>& devices, uint32_t pci, uint32_t usb,
                     const char* pciList = "2023.04.10")
{
    std::string doc = "{\n  \"format\": \"halvane-report\",\n  \"formatVersion\": 2,\n  \"idLists\": [\n"
                      "    {\"bus\": \"PCI\", \"version\": \"" + std::string(pciList) + "\", \"date\": \"x\", \"vendors\": 1, \"devices\": 1},\n"
                      "    {\"bus\": \"USB\", \"version\": \"2025.07.26\", \"date\": \"y\", \"vendors\": 1, \"devices\": 1}\n  ],\n"
                      "  \"fingerprints\": {\"pci\": " + std::to_string(pci) + ", \"usb\": " + std::to_string(usb) +
                      ", \"machine\": " + std::to_string(pci ^ usb) + "},\n  \"devices\": [\n";
    for (size_t i = 0; i < devices.size(); ++i) doc += "    " + JsonDeviceObject(devices[i]) + (i + 1 < devices.size() ? ",\n" : "\n");
    return doc + "  ]\n}\n";
}

const NamedDevice Nic = Pci("0000:00:03.0", 0x10ec, 0x8168, "Realtek", "RTL8111", "r8169");
const NamedDevice Sata = Pci("0000:00:1f.2", 0x8086, 0x2922, "Intel Corporation", "ICH9 AHCI", "ahci", "0106", "SATA controller");
const NamedDevice RootHub = Usb("usb1", 0x1d6b, 0x0002, "Linux Foundation", "2.0 root hub", "480");
const NamedDevice Receiver = Usb("1-1", 0x046d, 0xc52b, "Logitech, Inc.", "Unifying Receiver");

struct DiffCase {
    const char* name;
    std::string before, after;
    int status;
    std::string text;
};

TEST(HardwareDiff, CasesGiveTheirLinesSummaryAndStatus)
{
    NamedDevice unbound = Sata;
    unbound.driver.reset();
    unbound.installed = false;
    NamedDevice moved = Nic;
    moved.address = "0000:00:04.0";
    NamedDevice renamed = Sata;  // a newer list names the same IDs otherwise
    renamed.names.vendor = "Intel Corp.";
    renamed.names.device = "82801IR/IO/IH (ICH9R/DO/DH) 6 port SATA Controller [AHCI mode]";
    NamedDevice faster = Receiver;
    faster.speed = "480";
    NamedDevice revised = Nic;
    revised.revision = 0x03;
    // The same devices from the Windows program (one entry per pair, no root
    // hub) and from Linux (two network cards of one model, a root hub).
    NamedDevice secondNic = Nic;
    secondNic.address = "0000:00:05.0";
    const std::string linuxBoth = Document({Nic, secondNic, Sata, RootHub, Receiver}, 11, 22);
    const std::string windowsBoth =
        Document({Windows(DeviceKind::Pci, 0x10ec, 0x8168, "Realtek", "RTL8111", true),
                  Windows(DeviceKind::Pci, 0x8086, 0x2922, "Intel Corporation", "ICH9 AHCI", true),
                  Windows(DeviceKind::Usb, 0x046d, 0xc52b, "Logitech, Inc.", "Unifying Receiver", true)},
                 11, 22);
    const std::string windowsUninstalled =
        Document({Windows(DeviceKind::Pci, 0x10ec, 0x8168, "Realtek", "RTL8111", false),
                  Windows(DeviceKind::Pci, 0x8086, 0x2922, "Intel Corporation", "ICH9 AHCI", true),
                  Windows(DeviceKind::Usb, 0x046d, 0xc52b, "Logitech, Inc.", "Unifying Receiver", true)},
                 11, 22);
    const std::string windowsLessUsb =
        Document({Windows(DeviceKind::Pci, 0x10ec, 0x8168, "Realtek", "RTL8111", true),
                  Windows(DeviceKind::Pci, 0x8086, 0x2922, "Intel Corporation", "ICH9 AHCI", true)},
                 11, 0);
    const std::string base = Document({Nic, Sata, RootHub, Receiver}, 11, 22);
    // Health: a card whose link trains x16 at full speed, then narrower, then
    // slower only (idle); a USB 3 disk at 5000M, then at 480M.
    NamedDevice card = Pci("0000:01:00.0", 0x10de, 0x2684, "NVIDIA", "AD102", "nvidia", "0300", "VGA");
    card.health.link = {"16GT/s", "16GT/s", 16, 16};
    card.health.port = {"16GT/s", "16GT/s", 16, 16};
    card.health.aer[AerCorrectable] = 0;
    NamedDevice narrowed = card;
    narrowed.health.link.width = 4;
    NamedDevice idle = card;
    idle.health.link.speed = "2.5GT/s";
    idle.health.aer[AerCorrectable] = 12;
    NamedDevice disk = Usb("2-1", 0x0781, 0x5581, "SanDisk", "Ultra", "5000");
    disk.health.usbVersion = "3.20";
    NamedDevice slowDisk = disk;
    slowDisk.speed = "480";
    NamedDevice unknownLink = card;
    unknownLink.health = DeviceHealth{};
    NamedDevice unknownWidth = narrowed;  // the current width no longer known
    unknownWidth.health.link.width.reset();
    // Windows: a card with its problem code; a document from before the
    // code was written has none.
    NamedDevice gpu = Windows(DeviceKind::Pci, 0x10de, 0x2684, "NVIDIA", "AD102", true);
    gpu.health.problemCode = 0;
    NamedDevice failing = gpu, stopped = gpu, disabledGpu = gpu, oldGpu = gpu;
    failing.health.problemCode = 43;
    stopped.health.problemCode = 10;
    disabledGpu.health.problemCode = ProblemDisabled;
    oldGpu.health.problemCode.reset();
    // Numbers in another spelling than the writer's, and a USB version that
    // is none: the same hardware.
    auto respell = [](std::string doc, const std::string& from, const std::string& to) {
        const size_t at = doc.find(from);
        return at == std::string::npos ? std::string("(not found: " + from + ")") : doc.replace(at, from.size(), to);
    };
    const std::string slowDoc = Document({slowDisk}, 0, 2);
    NamedDevice garbled = slowDisk;
    garbled.health.usbVersion = "x.yz";
    NamedDevice hexVersion = slowDisk;
    hexVersion.health.usbVersion = "3.2a";
    // Twins: two identical NVMe drives, the second at x2 of x4. The Windows
    // document gives the pair its first faulty device's link; the Linux side
    // has both, the sound one first.
    NamedDevice nvme = Pci("0000:03:00.0", 0x144d, 0xa80a, "Samsung", "980 PRO", "nvme", "0108", "NVM controller");
    nvme.health.link = {"16GT/s", "16GT/s", 4, 4};
    nvme.health.port = {"", "16GT/s", 0, 4};
    NamedDevice nvmeNarrow = nvme;
    nvmeNarrow.address = "0000:04:00.0";
    nvmeNarrow.health.link.width = 2;
    NamedDevice pairNarrow = Windows(DeviceKind::Pci, 0x144d, 0xa80a, "Samsung", "980 PRO", true);
    pairNarrow.health = nvmeNarrow.health;
    pairNarrow.health.problemCode = 0;
    NamedDevice pairSound = pairNarrow;
    pairSound.health.link.width = 4;
    NamedDevice nvmeWide = nvmeNarrow;  // the second drive seated again
    nvmeWide.health.link.width = 4;

    const DiffCase cases[] = {
        {"equal", base, base, 0, "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"one added", Document({Nic, RootHub, Receiver}, 10, 22), base, 3,
         "+ 0000:00:1f.2 SATA controller [0106]: Intel Corporation ICH9 AHCI [8086:2922] (rev 02), driver: ahci\n"
         "1 added, 0 removed, 0 changed; PCI fingerprint 0xa -> 0xb\n"},
        {"one removed", base, Document({Nic, Sata, RootHub}, 11, 0), 3,
         "- 1-1 Human Interface Device [03]: Logitech, Inc. Unifying Receiver [046d:c52b] (rev 12.11), speed: 12M, driver: usb\n"
         "0 added, 1 removed, 0 changed; USB fingerprint 0x16 -> none\n"},
        {"driver unbound", base, Document({Nic, unbound, RootHub, Receiver}, 11, 22), 3,
         "~ 0000:00:1f.2 SATA controller [0106]: Intel Corporation ICH9 AHCI [8086:2922]: driver ahci -> (none)\n"
         "0 added, 0 removed, 1 changed; fingerprints unchanged\n"},
        {"revision and speed", base, Document({revised, Sata, RootHub, faster}, 11, 22), 3,
         "~ 0000:00:03.0 Ethernet controller [0200]: Realtek RTL8111 [10ec:8168]: rev 02 -> 03\n"
         "~ 1-1 Human Interface Device [03]: Logitech, Inc. Unifying Receiver [046d:c52b]: speed 12M -> 480M\n"
         "0 added, 0 removed, 2 changed; fingerprints unchanged\n"},
        {"card moved slot", base, Document({moved, Sata, RootHub, Receiver}, 11, 22), 3,
         "- 0000:00:03.0 Ethernet controller [0200]: Realtek RTL8111 [10ec:8168] (rev 02), driver: r8169\n"
         "+ 0000:00:04.0 Ethernet controller [0200]: Realtek RTL8111 [10ec:8168] (rev 02), driver: r8169\n"
         "1 added, 1 removed, 0 changed; fingerprints unchanged\n"},
        {"only the ID lists differ", base, Document({Nic, renamed, RootHub, Receiver}, 11, 22, "2024.01.05"), 0,
         "ID lists differ (PCI 2023.04.10, USB 2025.07.26 -> PCI 2024.01.05, USB 2025.07.26): names may differ, devices "
         "are compared by their IDs\n"
         "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"link narrowed", Document({card, disk}, 1, 2), Document({narrowed, disk}, 1, 2), 3,
         "~ 0000:01:00.0 VGA [0300]: NVIDIA AD102 [10de:2684]: link narrowed to x4\n"
         "0 added, 0 removed, 1 changed; fingerprints unchanged\n"},
        {"link widened again", Document({narrowed}, 1, 0), Document({card}, 1, 0), 3,
         "~ 0000:01:00.0 VGA [0300]: NVIDIA AD102 [10de:2684]: link no longer narrowed\n"
         "0 added, 0 removed, 1 changed; fingerprints unchanged\n"},
        {"link speed and AER totals alone", Document({card}, 1, 0), Document({idle}, 1, 0), 0,
         "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"a baseline that did not know the link", Document({unknownLink}, 1, 0), Document({narrowed}, 1, 0), 0,
         "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"a link no longer judged", Document({narrowed}, 1, 0), Document({unknownWidth}, 1, 0), 0,
         "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"a problem code appeared", Document({gpu}, 1, 0), Document({failing}, 1, 0), 3,
         "~ PCI NVIDIA AD102 [10de:2684]: problem code 43\n0 added, 0 removed, 1 changed; fingerprints unchanged\n"},
        {"another problem code", Document({failing}, 1, 0), Document({stopped}, 1, 0), 3,
         "~ PCI NVIDIA AD102 [10de:2684]: problem code 43 -> 10\n0 added, 0 removed, 1 changed; fingerprints unchanged\n"},
        {"disabled by the user", Document({gpu}, 1, 0), Document({disabledGpu}, 1, 0), 3,
         "~ PCI NVIDIA AD102 [10de:2684]: problem code 22\n0 added, 0 removed, 1 changed; fingerprints unchanged\n"},
        {"a problem code cleared", Document({failing}, 1, 0), Document({gpu}, 1, 0), 3,
         "~ PCI NVIDIA AD102 [10de:2684]: problem code 43 cleared\n0 added, 0 removed, 1 changed; fingerprints unchanged\n"},
        {"the same problem code", Document({failing}, 1, 0), Document({failing}, 1, 0), 0,
         "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"a baseline without problem codes", Document({oldGpu}, 1, 0), Document({failing}, 1, 0), 0,
         "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"fell below its capability", Document({disk}, 0, 2), Document({slowDisk}, 0, 2), 3,
         "~ 2-1 Human Interface Device [03]: SanDisk Ultra [0781:5581]: speed 5000M -> 480M, now below its capability\n"
         "0 added, 0 removed, 1 changed; fingerprints unchanged\n"},
        {"a speed written 480.0", respell(slowDoc, "\"speedMbps\": 480,", "\"speedMbps\": 480.0,"), slowDoc, 0,
         "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"a speed written 4.8e2", slowDoc, respell(slowDoc, "\"speedMbps\": 480,", "\"speedMbps\": 4.8e2,"), 0,
         "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"a speed written 1.50", Document({Usb("1-1", 0x046d, 0xc52b, "Logitech, Inc.", "Receiver", "1.5")}, 0, 2),
         respell(Document({Usb("1-1", 0x046d, 0xc52b, "Logitech, Inc.", "Receiver", "1.5")}, 0, 2), "\"speedMbps\": 1.5,",
                 "\"speedMbps\": 1.50,"),
         0, "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"a speed that did change, in another spelling", Document({disk}, 0, 2),
         respell(slowDoc, "\"speedMbps\": 480,", "\"speedMbps\": 480.0,"), 3,
         "~ 2-1 Human Interface Device [03]: SanDisk Ultra [0781:5581]: speed 5000M -> 480M, now below its capability\n"
         "0 added, 0 removed, 1 changed; fingerprints unchanged\n"},
        {"a USB version that is none", Document({garbled}, 0, 2), slowDoc, 0,
         "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"a USB version that is no BCD", slowDoc, Document({hexVersion}, 0, 2), 0,
         "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"twins: Windows against Linux, the second narrowed", Document({pairNarrow}, 1, 0), Document({nvme, nvmeNarrow}, 1, 0),
         0, "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"twins: Linux against Windows", Document({nvme, nvmeNarrow}, 1, 0), Document({pairNarrow}, 1, 0), 0,
         "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"twins: the narrowed drive seated again", Document({pairNarrow}, 1, 0), Document({nvme, nvmeWide}, 1, 0), 3,
         "~ PCI Samsung 980 PRO [144d:a80a]: link no longer narrowed\n"
         "0 added, 0 removed, 1 changed; fingerprints unchanged\n"},
        {"twins: both sound", Document({pairSound}, 1, 0), Document({nvme, nvmeWide}, 1, 0), 0,
         "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"two Windows documents", windowsBoth, windowsUninstalled, 3,
         "~ PCI Realtek RTL8111 [10ec:8168]: no longer installed\n"
         "0 added, 0 removed, 1 changed; fingerprints unchanged\n"},
        {"Windows and Linux, the same devices", windowsBoth, linuxBoth, 0,
         "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"Linux and Windows, a USB device less", linuxBoth, windowsLessUsb, 3,
         "- USB Logitech, Inc. Unifying Receiver [046d:c52b]\n"
         "0 added, 1 removed, 0 changed; USB fingerprint 0x16 -> none\n"},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text, error;
        EXPECT_EQ(DiffDocuments("old.json", c.before, "new.json", c.after, false, "\n", text, error), c.status) << error;
        EXPECT_EQ(text, c.text);
    }
}

TEST(HardwareDiff, TextIsTerminalSafeAndTakesTheLineEnd)
{
    NamedDevice hostile = Nic;
    hostile.names.device = "RTL\x1b]0;owned\x07";
    std::string text, error;
    ASSERT_EQ(DiffDocuments("a", Document({}, 0, 0), "b", Document({hostile}, 1, 0), false, "\r\n", text, error), 3);
    EXPECT_EQ(text, "+ 0000:00:03.0 Ethernet controller [0200]: Realtek RTL\\x1b]0;owned\\x07 [10ec:8168] (rev 02), driver: r8169\r\n"
                    "1 added, 0 removed, 0 changed; PCI fingerprint none -> 0x1\r\n");
}

TEST(HardwareDiff, JsonDocumentHoldsEachChangeWithItsDevices)
{
    NamedDevice unbound = Sata;
    unbound.driver.reset();
    unbound.installed = false;
    std::string text, error;
    ASSERT_EQ(DiffDocuments("old.json", Document({Nic, Sata}, 1, 0), "this machine",
                            Document({unbound, Receiver}, 2, 3), true, "\n", text, error),
              3);
    const nlohmann::json doc = nlohmann::json::parse(text);
    EXPECT_EQ(doc["format"], "halvane-report-diff");
    EXPECT_EQ(doc["before"], "old.json");
    EXPECT_EQ(doc["after"], "this machine");
    EXPECT_EQ(doc["matchedBy"], "address");
    EXPECT_EQ(doc["different"], true);
    EXPECT_EQ(doc["summary"], nlohmann::json::parse(R"({"added": 1, "removed": 1, "changed": 1})"));
    EXPECT_EQ(doc["fingerprints"]["before"]["pci"], 1);
    EXPECT_EQ(doc["fingerprints"]["after"]["usb"], 3);
    const nlohmann::json& changes = doc["changes"];
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0]["change"], "removed");
    EXPECT_EQ(changes[0]["device"]["address"], "0000:00:03.0");
    EXPECT_EQ(changes[1]["change"], "changed");
    EXPECT_EQ(changes[1]["fields"], nlohmann::json::parse(R"(["driver"])"));
    EXPECT_EQ(changes[1]["before"]["driver"], "ahci");
    EXPECT_EQ(changes[1]["after"]["driver"], nullptr);
    EXPECT_EQ(changes[2]["change"], "added");
    EXPECT_EQ(changes[2]["device"]["bus"], "USB");
    EXPECT_EQ(changes[2]["device"]["speedMbps"], 12);
}

TEST(HardwareDiff, FormatVersionOneIsReadFromItsGroupedBuses)
{
    // Version 1 had no devices array; its names were "ID: 0x...." texts.
    const std::string v1 = R"({"format": "halvane-report", "formatVersion": 1,
      "fingerprints": {"pci": 11, "usb": 22, "machine": 29},
      "buses": [{"bus": "PCI", "vendors": [{"id": 4332, "name": "Realtek", "devices": [
                   {"id": 33128, "name": "RTL8111", "installed": true}]},
                 {"id": 32902, "name": "ID: 0x8086", "devices": [{"id": 10530, "name": "ID: 0x2922", "installed": true}]}]},
                {"bus": "USB", "vendors": [{"id": 1133, "name": "Logitech", "devices": [
                   {"id": 50475, "name": "Receiver", "installed": false}]}]}]})";
    std::string text, error;
    EXPECT_EQ(DiffDocuments("v1.json", v1, "now.json", Document({Nic, Sata, RootHub, Receiver}, 11, 22), false, "\n",
                            text, error),
              3)
        << error;
    EXPECT_EQ(text, "~ USB Logitech, Inc. Unifying Receiver [046d:c52b]: now installed\n"
                    "0 added, 0 removed, 1 changed; fingerprints unchanged\n");
}

struct BadDocument {
    const char* name;
    std::string bytes;
    std::string message;  // the whole message after the file's name
};

// A document as an edition writes it: its summary says which (the Windows
// program's six variables or the Linux facts), its grouped buses hold the
// pairs the fingerprints count (no root hub), at the format version given.
std::string EditionDocument(bool windows, int version, const std::vector<NamedDevice>& devices)
{
    nlohmann::json doc = nlohmann::json::parse(Document(devices, 11, 22));
    doc["formatVersion"] = version;
    doc["summary"] = nlohmann::json::array();
    for (const char* name : windows ? std::vector<const char*>{"COMPUTERNAME", "SYSTEMDRIVE", "SYSTEMROOT",
                                                               "NUMBER_OF_PROCESSORS", "PROCESSOR_ARCHITECTURE",
                                                               "PROCESSOR_IDENTIFIER"}
                                    : std::vector<const char*>{"HOSTNAME", "OS", "KERNEL", "NUMBER_OF_PROCESSORS",
                                                               "ARCHITECTURE", "PROCESSOR"})
        doc["summary"].push_back({{"name", name}, {"value", "x"}});
    nlohmann::json buses = nlohmann::json::array();
    for (const char* bus : {"PCI", "USB"}) {
        nlohmann::json vendors = nlohmann::json::array();
        for (const NamedDevice& d : devices) {
            if (std::string(BusOf(d.bus).shownName) != bus || d.vendorId == 0x1d6b || d.deviceId == 0xa12f) continue;
            vendors.push_back({{"id", d.vendorId}, {"name", nullptr},
                               {"devices", {{{"id", d.deviceId}, {"name", nullptr}, {"installed", d.installed}}}}});
        }
        buses.push_back({{"bus", bus}, {"vendors", vendors}});
    }
    doc["buses"] = buses;
    return doc.dump(2);
}

TEST(HardwareDiff, MatchesDevicesAsBothDocumentsCanTellThemApart)
{
    // Two identical cards, the second failing; a root hub the Windows
    // program could not place (no address) and one it could.
    NamedDevice first = Nic, second = Nic, failing = Nic;
    first.address = "0000:03:00.0";
    second.address = failing.address = "0000:04:00.0";
    failing.health.problemCode = 43;
    first.health.problemCode = second.health.problemCode = 0;
    NamedDevice unplaced = Windows(DeviceKind::Usb, 0x8086, 0xa12f, "Intel", "Root hub", true);
    NamedDevice placed = unplaced;
    placed.address = "usb@0000:00:14.0";
    NamedDevice receiver = Receiver;
    receiver.address = "0000:00:14.0-1";
    // The program that listed each pair once: the pair with its first
    // faulty device's health.
    NamedDevice pair = Windows(DeviceKind::Pci, 0x10ec, 0x8168, "Realtek", "RTL8111", true);
    pair.health.problemCode = 43;
    NamedDevice receiverPair = Windows(DeviceKind::Usb, 0x046d, 0xc52b, "Logitech, Inc.", "Unifying Receiver", true);
    const DiffCase cases[] = {
        {"a version-2 Windows document against version 3 of the same machine",
         EditionDocument(true, 2, {pair, receiverPair}), EditionDocument(true, 3, {first, failing, unplaced, receiver}), 0,
         "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"the twin that fails, by its address",
         EditionDocument(true, 3, {first, second, placed, receiver}), EditionDocument(true, 3, {first, failing, placed, receiver}), 3,
         "~ 0000:04:00.0 Ethernet controller [0200]: Realtek RTL8111 [10ec:8168]: problem code 43\n"
         "0 added, 0 removed, 1 changed; fingerprints unchanged\n"},
        {"a second identical card is a device added",
         EditionDocument(true, 3, {first, placed, receiver}), EditionDocument(true, 3, {first, second, placed, receiver}), 3,
         "+ 0000:04:00.0 Ethernet controller [0200]: Realtek RTL8111 [10ec:8168] (rev 02), driver: r8169\n"
         "1 added, 0 removed, 0 changed; fingerprints unchanged\n"},
        {"Linux against Windows: the editions' USB addresses differ, so by IDs",
         EditionDocument(false, 3, {first, second, RootHub, Receiver}), EditionDocument(true, 3, {first, second, placed, receiver}), 0,
         "0 added, 0 removed, 0 changed; fingerprints unchanged\n"},
    };
    for (const DiffCase& c : cases) {
        std::string text, error;
        EXPECT_EQ(DiffDocuments("old.json", c.before, "new.json", c.after, false, "\n", text, error), c.status)
            << c.name << ": " << error;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(HardwareDiff, TwoWindowsDocumentsOfVersion3MatchByInstanceId)
{
    // The instance ID names the device whatever else changed; Windows
    // compares it without regard to case. A device without an address is
    // named by its bus.
    NamedDevice first = Nic, second = Nic;
    first.address.reset(), second.address.reset();
    first.instanceId = "PCI\\VEN_10EC&DEV_8168\\4&1A2B&0&00E0";
    second.instanceId = "PCI\\VEN_10EC&DEV_8168\\4&5E6F&0&00E1";
    first.health.problemCode = second.health.problemCode = 0;
    SavedDocument before, after;
    for (SavedDocument* document : {&before, &after}) document->windows = true, document->formatVersion = 3;
    before.devices = {first, second};
    NamedDevice failing = second;
    failing.instanceId = "pci\\ven_10ec&dev_8168\\4&5e6f&0&00e1";
    failing.health.problemCode = 43;
    NamedDevice third = first;
    third.instanceId = "PCI\\VEN_10EC&DEV_8168\\4&9ABC&0&00E2";
    after.devices = {first, failing, third};
    HardwareDiff diff = CompareDocuments(before, after);
    EXPECT_EQ(diff.match, DiffMatch::InstanceId);
    EXPECT_EQ(FormatDiffText(diff, "\n"),
              "~ PCI Ethernet controller [0200]: Realtek RTL8111 [10ec:8168]: problem code 43\n"
              "+ PCI Ethernet controller [0200]: Realtek RTL8111 [10ec:8168] (rev 02), driver: r8169\n"
              "1 added, 0 removed, 1 changed; fingerprints unchanged\n");
    // One side without instance IDs (sanitized, say), or of version 2: not
    // by instance ID.
    after.devices[0].instanceId.reset();
    EXPECT_EQ(CompareDocuments(before, after).match, DiffMatch::Ids);
    after.devices[0].instanceId = first.instanceId;
    before.formatVersion = 2;
    EXPECT_EQ(CompareDocuments(before, after).match, DiffMatch::Ids);
}

TEST(SavedDocument, RefusesWhatIsNotOursSayingWhereAndWhy)
{
    const std::string good = Document({Nic}, 1, 0);
    std::string wrongVersion = good;
    wrongVersion.replace(wrongVersion.find("\"formatVersion\": 2"), 18, "\"formatVersion\": 4");
    std::string badProblem = good;
    badProblem.replace(badProblem.find("\"problemCode\": null"), 19, "\"problemCode\": \"43\"");
    std::string wideVendor = good;
    wideVendor.replace(wideVendor.find("\"vendorId\": 4332"), 16, "\"vendorId\": 70000");
    const BadDocument cases[] = {
        {"empty", "", "the file is empty"},
        {"blank", " \n\t\n", "the file is empty"},
        {"truncated", good.substr(0, 60),
         "line 4, column 7: the document ends early (truncated?): syntax error while parsing object key - invalid "
         "string: missing closing quote; last read: '\"idL'; expected string literal"},
        {"not JSON", "format: halvane-report\n",
         "line 1, column 2: not JSON: syntax error while parsing value - invalid literal; last read: 'fo'"},
        {"something after the document", good + "]", "line 13, column 1: not JSON: syntax error while parsing value - "
                                                     "unexpected ']'; expected end of input"},
        {"another program's", R"({"name": "left-pad", "version": "1.3.0"})",
         "not a halvane-report document (its \"format\" is not \"halvane-report\")"},
        {"an array", "[1, 2, 3]", "not a halvane-report document (its \"format\" is not \"halvane-report\")"},
        {"a newer format", wrongVersion, "formatVersion 4 is not one this program reads (1, 2 or 3)"},
        {"a problem code that is not a number", badProblem, "devices[0].problemCode is not a number from 0 to 4294967295"},
        {"an identifier beyond 16 bits", wideVendor, "devices[0].vendorId is not a number from 0 to 65535"},
        {"a number no double holds", "{\"format\": 1e999}",
         "line 1, column 17: not a document of ours: number overflow parsing '1e999'"},
        {"no fingerprints", R"({"format": "halvane-report", "formatVersion": 2, "devices": []})",
         "fingerprints is missing"},
        {"10,000 arrays deep", std::string(10000, '[') + std::string(10000, ']'),
         "line 1, column 8: nested deeper than 7 levels, so not a document of ours"},
        {"a million objects deep, on its second line", "\n" + [] {
             std::string deep;
             for (int i = 0; i < 1000000; ++i) deep += "{\"a\":";
             return deep;
         }(),
         "line 2, column 36: nested deeper than 7 levels, so not a document of ours"},
    };
    for (const BadDocument& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text, error;
        EXPECT_EQ(DiffDocuments("bad.json", c.bytes, "good.json", good, false, "\n", text, error), 1);
        EXPECT_EQ(error, "bad.json: " + c.message);
        EXPECT_EQ(text, "");
        // The newer document is named when it is the bad one.
        EXPECT_EQ(DiffDocuments("good.json", good, "new.json", c.bytes, false, "\n", text, error), 1);
        EXPECT_EQ(error, "new.json: " + c.message);
    }
}

TEST(SavedDocument, AcceptsOurDepthExactly)
{
    // Our own nesting (document, buses, bus, vendors, vendor, devices,
    // device) is read; one level more is refused.
    const std::string ours = R"({"format": "halvane-report", "formatVersion": 1, "fingerprints": {"pci": 0, "usb": 0, "machine": 0},
      "buses": [{"bus": "PCI", "vendors": [{"id": 1, "name": null, "devices": [{"id": 2, "name": null, "installed": true}]}]}]})";
    SavedDocument document;
    std::string error;
    ASSERT_TRUE(ReadSavedDocument(ours, document, error)) << error;
    ASSERT_EQ(document.devices.size(), 1u);
    EXPECT_EQ(document.devices[0].deviceId, 2u);
    std::string deeper = ours;
    deeper.replace(deeper.find("\"installed\": true"), 17, "\"installed\": true, \"x\": []");
    EXPECT_FALSE(ReadSavedDocument(deeper, document, error));
    EXPECT_NE(error.find("nested deeper than 7 levels"), std::string::npos) << error;
}

}  // namespace
