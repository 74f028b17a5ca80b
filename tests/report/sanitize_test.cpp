// Sanitized documents: every format of the table, on the Windows program's
// summary and on the Linux edition's, leaves out the host name and the
// identifying device fields (a USB serial number, an instance ID that ends
// in it), says that it was sanitized
// and what it left out, and changes nothing else; a sanitized JSON document is
// read back and compared with an unsanitized one as the same machine.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "lang/texts/texts.h"
#include "report/hardware_diff.h"
#include "report/json_report.h"
#include "report/output_formats.h"

namespace {

// A name that appears nowhere else in a document, in two spellings.
const char Host[] = "ZEPHYR-WS-0042";
const char HostLower[] = "zephyr-ws-0042";
// A USB device's serial number, as unique, and the Windows instance ID that
// ends in it.
const char Serial[] = "SN-QUILLON-7713";
const std::string InstanceId = std::string("USB\\VID_046D&PID_C52B\\") + Serial;

struct Machine {
    const char* name;
    const char* hostFact;  // the summary fact that holds the host name
    bool windows;
};

const Machine Machines[] = {
    {"Windows", "COMPUTERNAME", true},
    {"Linux", "HOSTNAME", false},
};

struct Scan {
    DeviceRegistry pci{DeviceKind::Pci};
    DeviceRegistry usb{DeviceKind::Usb};
    ScanFingerprints fingerprints{};
    std::vector<SummaryFact> linuxSummary;
    std::vector<NamedDevice> devices;
    ScanHealth health;

    Scan()
    {
        fingerprints.pciFingerprint = 0x1234, fingerprints.usbFingerprint = 0x5678;
        fingerprints.machineFingerprint = 0x68ac;
        pci.AddDevice(0x8086, 0x1237, true);
        pci.AddDevice(0x10ec, 0x8168, false);
        usb.AddDevice(0x046d, 0xc52b, true);
        devices = RegistryDevices({{&pci, &usb}});
        devices[0].address = "0000:00:00.0";
        devices[0].driver = "intel-host";
        devices[2].serial = Serial;
        devices[2].instanceId = InstanceId;
        // The Linux edition's facts as it declares them, the host marked.
        linuxSummary = {{"HOSTNAME", HostLower, true}, {"OS", "Debian GNU/Linux 12 (bookworm)"}, {"KERNEL", "6.1.0"}};
        health.scanTime = 1700000000;
    }

    ReportSources Sources(const Machine& machine, bool sanitize) const
    {
        ReportSources sources{};
        sources.appTitle = "Halvane v24.04";
        sources.registries[DeviceKind::Pci] = &pci;
        sources.registries[DeviceKind::Usb] = &usb;
        sources.fingerprints = &fingerprints;
        sources.text = [](int id) { return FindText(id, TextLanguage::English); };
        sources.environment = [](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "COMPUTERNAME") return std::string(Host);
            if (std::string(name) == "SYSTEMDRIVE") return std::string("C:");
            return std::nullopt;
        };
        if (!machine.windows) sources.summary = &linuxSummary;
        sources.sanitize = sanitize;
        return sources;
    }

    std::string Render(const DocumentFormatRow& row, const Machine& machine, bool sanitize) const
    {
        const ReportSources sources = Sources(machine, sanitize);
        return RenderDocument(row.format, DocumentInput{&sources, ListOf(devices), machine.windows,
                                                        machine.windows ? "\r\n" : "\n", !machine.windows, &health});
    }
};

bool Holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

TEST(Sanitize, EveryFormatLeavesOutTheHostAndSaysWhat)
{
    const Scan scan;
    for (const Machine& machine : Machines) {
        const std::vector<std::string> leftOut = LeftOutWhenSanitized(scan.Sources(machine, true));
        EXPECT_EQ(leftOut, (std::vector<std::string>{machine.hostFact, "instanceId", "serial"})) << machine.name;
        EXPECT_TRUE(LeftOutWhenSanitized(scan.Sources(machine, false)).empty());
        // The host as a header shows it, from the same facts.
        EXPECT_EQ(HostName(scan.Sources(machine, false)), machine.windows ? Host : HostLower);
        EXPECT_EQ(HostName(scan.Sources(machine, true)), std::nullopt);
        for (const DocumentFormatRow& row : AllDocumentFormats()) {
            SCOPED_TRACE(std::string(machine.name) + " " + row.name);
            const std::string plain = scan.Render(row, machine, false), sanitized = scan.Render(row, machine, true);
            // The documents with a summary show the host unless sanitized, so
            // its absence below is sanitizing, not a document without it.
            if (row.summary) {
                EXPECT_TRUE(Holds(plain, machine.windows ? Host : HostLower));
            }
            // The serial shows where every device fact does, never in the
            // report or the metrics; so its absence below is sanitizing too.
            EXPECT_EQ(Holds(plain, Serial), row.facts == EveryFact);
            EXPECT_FALSE(Holds(plain, "anitized"));
            for (const char* host : {Host, HostLower}) EXPECT_FALSE(Holds(sanitized, host));
            EXPECT_FALSE(Holds(sanitized, Serial));
            EXPECT_TRUE(Holds(sanitized, "anitized"));
            for (const std::string& name : leftOut) EXPECT_TRUE(Holds(sanitized, name));
        }
    }
}

// Each format, sanitized, is the plain one without the host's place and the
// serial number, and with the note of what was left out: nothing else moves.
TEST(Sanitize, NothingElseChanges)
{
    const Scan scan;
    for (const Machine& machine : Machines) {
        SCOPED_TRACE(machine.name);
        auto render = [&](DocumentFormat format, bool sanitize) {
            return scan.Render(FormatRow(format), machine, sanitize);
        };
        const std::string hostLine = std::string("[") + machine.hostFact + "] > ";

        // Text: the host's line gives way to the note, at its end of the summary.
        std::vector<std::string> plain = Lines(render(DocumentFormat::Text, false));
        std::vector<std::string> sanitized = Lines(render(DocumentFormat::Text, true));
        const size_t host = size_t(std::find_if(plain.begin(), plain.end(),
                                                [&](const std::string& l) { return l.rfind(hostLine, 0) == 0; }) -
                                   plain.begin());
        ASSERT_LT(host, plain.size());
        plain.erase(plain.begin() + long(host));
        const std::string note =
            std::string("Sanitized for sharing; left out: ") + machine.hostFact + ", instanceId, serial" + (machine.windows ? "\r" : "");
        const auto noted = std::find(sanitized.begin(), sanitized.end(), note);
        ASSERT_NE(noted, sanitized.end());
        EXPECT_EQ(noted[1].substr(0, 1), machine.windows ? "\r" : "") << "the note is not the summary's last line";
        sanitized.erase(noted);
        EXPECT_EQ(sanitized, plain);

        // JSON: the summary without the host's entry, the USB device's serial
        // and instance ID null as for a device without them, "sanitized"
        // listing all three.
        nlohmann::json before = nlohmann::json::parse(render(DocumentFormat::Json, false));
        nlohmann::json after = nlohmann::json::parse(render(DocumentFormat::Json, true));
        EXPECT_EQ(after["sanitized"], nlohmann::json::array({machine.hostFact, "instanceId", "serial"}));
        ASSERT_EQ(before["devices"][2]["serial"], Serial);
        before["devices"][2]["serial"] = nullptr;
        ASSERT_EQ(before["devices"][2]["instanceId"], InstanceId);
        before["devices"][2]["instanceId"] = nullptr;
        after.erase("sanitized");
        auto& summary = before["summary"];
        summary.erase(std::remove_if(summary.begin(), summary.end(),
                                     [&](const nlohmann::json& fact) { return fact["name"] == machine.hostFact; }),
                      summary.end());
        EXPECT_EQ(after, before);
        EXPECT_EQ(after["formatVersion"], 3);

        // CSV: the serial and instance ID columns empty, one more column,
        // "sanitized", naming the three in every row.
        plain = Lines(render(DocumentFormat::Csv, false));
        sanitized = Lines(render(DocumentFormat::Csv, true));
        ASSERT_EQ(sanitized.size(), plain.size());
        ASSERT_EQ(plain.size(), scan.devices.size() + 1);
        // serial, instance_id, then the driver package's three columns
        const std::string serialCell = std::string(",") + Serial + "," + InstanceId + ",,,\r";
        ASSERT_EQ(plain[3].substr(plain[3].size() - serialCell.size()), serialCell);
        plain[3].replace(plain[3].size() - serialCell.size(), serialCell.size(), ",,,,,\r");
        for (size_t i = 0; i < plain.size(); ++i) {
            const std::string added = i == 0 ? ",sanitized\r" : std::string(",") + machine.hostFact + ";instanceId;serial\r";
            std::string expected = plain[i];
            expected.insert(expected.size() - 1, added.substr(0, added.size() - 1));
            EXPECT_EQ(sanitized[i], expected);
        }

        // Metrics: one family more, a series per name.
        plain = Lines(render(DocumentFormat::Prometheus, false));
        sanitized = Lines(render(DocumentFormat::Prometheus, true));
        std::vector<std::string> family;
        for (auto line = sanitized.begin(); line != sanitized.end();) {
            if (Holds(*line, "halvane_sanitized")) family.push_back(*line), line = sanitized.erase(line);
            else ++line;
        }
        EXPECT_EQ(sanitized, plain);
        ASSERT_EQ(family.size(), 5u);
        EXPECT_EQ(family[2], std::string("halvane_sanitized{left_out=\"") + machine.hostFact + "\"} 1");
        EXPECT_EQ(family[3], "halvane_sanitized{left_out=\"instanceId\"} 1");
        EXPECT_EQ(family[4], "halvane_sanitized{left_out=\"serial\"} 1");
    }
}

TEST(Sanitize, SanitizedDocumentIsReadBackAndIsTheSameMachine)
{
    const Scan scan;
    const Machine& linux = Machines[1];
    const std::string plain = scan.Render(FormatRow(DocumentFormat::Json), linux, false);
    const std::string sanitized = scan.Render(FormatRow(DocumentFormat::Json), linux, true);
    SavedDocument read;
    std::string error;
    ASSERT_TRUE(ReadSavedDocument(sanitized, read, error)) << error;
    EXPECT_EQ(read.sanitized, (std::vector<std::string>{"HOSTNAME", "instanceId", "serial"}));
    ASSERT_TRUE(ReadSavedDocument(plain, read, error)) << error;
    EXPECT_TRUE(read.sanitized.empty());

    // Either way round, plain or sanitized output: no change (the serial the
    // sanitized document lacks is not compared).
    ASSERT_TRUE(Holds(plain, Serial));
    const std::vector<std::string> leftOut = {"HOSTNAME", "instanceId", "serial"};
    for (const auto& [before, after] : {std::pair{plain, sanitized}, {sanitized, plain}, {sanitized, sanitized}}) {
        std::string text;
        EXPECT_EQ(DiffDocuments("a.json", before, "b.json", after, false, "\n", text, error), 0) << text << error;
        EXPECT_EQ(text, "0 added, 0 removed, 0 changed; fingerprints unchanged\n");
        EXPECT_EQ(DiffDocuments("a.json", before, "b.json", after, false, "\n", text, error, leftOut), 0);
        EXPECT_EQ(text,
                  "sanitized for sharing; left out: HOSTNAME, instanceId, serial\n0 added, 0 removed, 0 changed; fingerprints unchanged\n");
        EXPECT_EQ(DiffDocuments("a.json", before, "b.json", after, true, "\n", text, error, leftOut), 0);
        const nlohmann::json diff = nlohmann::json::parse(text);
        EXPECT_EQ(diff["sanitized"], nlohmann::json::array({"HOSTNAME", "instanceId", "serial"}));
        EXPECT_EQ(diff["different"], false);
    }
    // A real change still shows, sanitized.
    Scan changed;
    changed.devices[1].installed = true;
    const std::string after = changed.Render(FormatRow(DocumentFormat::Json), linux, true);
    std::string text;
    EXPECT_EQ(DiffDocuments("a.json", plain, "b.json", after, false, "\n", text, error, leftOut), 3);
    EXPECT_TRUE(Holds(text, "~ PCI ")) << text;
    for (const char* host : {Host, HostLower}) EXPECT_FALSE(Holds(text, host));
    EXPECT_FALSE(Holds(text, Serial));

    // What the reader refuses of the list.
    const std::pair<const char*, const char*> bad[] = {
        {"\"HOSTNAME\"", "sanitized is not an array"},
        {"[\"HOSTNAME\", 7]", "sanitized[1] is not a string"},
        {"{}", "sanitized is not an array"},
    };
    for (const auto& [value, message] : bad) {
        std::string document = sanitized;
        const std::string list = "[\"HOSTNAME\", \"instanceId\", \"serial\"]";
        const size_t at = document.find(list);
        ASSERT_NE(at, std::string::npos);
        document.replace(at, list.size(), value);
        EXPECT_FALSE(ReadSavedDocument(document, read, error)) << value;
        EXPECT_EQ(error, message);
    }
}

}  // namespace
