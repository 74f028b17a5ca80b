#include "report/json_report.h"

#include <cstdio>
#include <cstring>

#include "catalogue/bus_table.h"
#include "catalogue/hex.h"
#include "catalogue/id_lists.h"
#include "halvane_version.h"
#include "text/terminal_safe.h"
#include "text/utf8.h"

namespace {

// The escape of each ASCII byte in a JSON string, empty where the byte
// stands for itself.
struct AsciiEscapes {
    char text[128][8];
    AsciiEscapes()
    {
        for (int c = 0; c < 128; ++c) {
            text[c][0] = '\0';
            if (c < 0x20 || c == 0x7F) std::snprintf(text[c], sizeof text[c], "\\u%04x", unsigned(c));
        }
        const char* named[][2] = {{"\"", "\\\""}, {"\\", "\\\\"}, {"\b", "\\b"}, {"\f", "\\f"},
                                  {"\n", "\\n"},  {"\r", "\\r"},   {"\t", "\\t"}};
        for (const auto& pair : named) std::snprintf(text[int(pair[0][0])], sizeof text[0], "%s", pair[1]);
    }
};

const AsciiEscapes& Escapes()
{
    static const AsciiEscapes escapes;
    return escapes;
}

void PutJson(OutputSink& out, const std::string& text)
{
    PutJsonString(out, text.data(), text.size());
}

void PutJsonOrNull(OutputSink& out, const char* text)
{
    if (text) PutJsonString(out, text, std::strlen(text));
    else Put(out, "null", 4);
}

void PutJsonOrNull(OutputSink& out, const std::optional<std::string>& text)
{
    if (text) PutJson(out, *text);
    else Put(out, "null", 4);
}

// An empty text is null.
void PutStringOrNull(OutputSink& out, const std::string& text)
{
    if (text.empty()) Put(out, "null", 4);
    else PutJson(out, text);
}

// A name of the tables, or null where they lack it (the tree and the text
// report show the fallback text there instead).
void PutListed(OutputSink& out, const char* tableName, const ReportSources& sources)
{
    const std::optional<std::string> name = ListedName(tableName, sources.nameToUtf8);
    PutJsonOrNull(out, name);
}

void WriteBus(OutputSink& out, const char* bus, const DeviceRegistry* registry, const ReportSources& sources, bool last)
{
    Put(out, "    {\n      \"bus\": ");
    PutJsonOrNull(out, bus);
    Put(out, ",\n");
    const VendorGroup* first = registry ? registry->firstGroup : nullptr;
    if (!first) {
        Put(out, "      \"vendors\": []\n");
    } else {
        Put(out, "      \"vendors\": [\n");
        WalkRegistry(
            *registry,
            [&](const VendorGroup& group) {
                if (&group != first) Put(out, "          ]\n        },\n");  // the previous group ends
                Put(out, "        {\n          \"id\": ");
                PutDecimal(out, group.vendorId);
                Put(out, ",\n          \"name\": ");
                PutListed(out, ListedVendorName(*registry, group.vendorId), sources);
                Put(out, ",\n          \"devices\": [\n");
            },
            [&](const VendorGroup& group, const DeviceNode& node) {
                Put(out, "            {\"id\": ");
                PutDecimal(out, node.deviceId);
                Put(out, ", \"name\": ");
                PutListed(out, ListedDeviceName(*registry, group.vendorId, node.deviceId), sources);
                Put(out, node.installed ? ", \"installed\": true}" : ", \"installed\": false}");
                Put(out, node.next ? ",\n" : "\n");
            });
        Put(out, "          ]\n        }\n      ]\n");
    }
    Put(out, last ? "    }\n" : "    },\n");
}

// The kernel's speed in Mbit/s ("480", "1.5") as a JSON number, or null
// where it is not known or no plain decimal (JSON has no "012").
void PutSpeed(OutputSink& out, const std::optional<std::string>& speed)
{
    Put(out, speed && PlainDecimal(*speed) ? *speed : std::string("null"));
}

// Where a name comes from; null where there is no name.
void PutNameSource(OutputSink& out, const std::optional<std::string>& name, NameSource source)
{
    if (!name) {
        Put(out, "null");
        return;
    }
    Put(out, '"');
    Put(out, NameSourceText(source));
    Put(out, '"');
}

// A member of a device object: its key (with the comma before it) and its
// value, null for a missing name or an empty text.
void Member(OutputSink& out, const char* key, const std::optional<std::string>& value)
{
    Put(out, key);
    PutJsonOrNull(out, value);
}

void Member(OutputSink& out, const char* key, const std::string& value)
{
    Put(out, key);
    PutStringOrNull(out, value);
}

void Member(OutputSink& out, const char* key, const char* value)
{
    Put(out, key);
    PutJsonOrNull(out, value);
}

void NumberMember(OutputSink& out, const char* key, unsigned long long value)
{
    Put(out, key);
    PutDecimal(out, value);
}

// An identifier as its number and its four hex digits.
void PutId(OutputSink& out, const char* numberKey, const char* hexKey, uint32_t id)
{
    Put(out, numberKey);
    PutDecimal(out, id);
    Put(out, hexKey);
    PutHex(out, id, 4);
    Put(out, '"');
}

// A number, or null where it is not known.
void NumberOrNull(OutputSink& out, const char* key, const std::optional<uint32_t>& value)
{
    Put(out, key);
    if (value) PutDecimal(out, *value);
    else Put(out, "null");
}

// The link (null without one), the AER totals (null when the system
// offers none), the USB version, the verdicts (null where they cannot be
// judged) and the problem code; see docs/report-json.md.
void PutHealth(OutputSink& out, const NamedDevice& d)
{
    const DeviceHealth& h = d.health;
    const PciLink& link = h.link;
    if (!HasLink(link)) {
        Put(out, ", \"link\": null");
    } else {
        Member(out, ", \"link\": {\"speed\": ", link.speed);
        NumberOrNull(out, ", \"width\": ", link.width);
        Member(out, ", \"maxSpeed\": ", link.maxSpeed);
        NumberOrNull(out, ", \"maxWidth\": ", link.maxWidth);
        Member(out, ", \"portMaxSpeed\": ", h.port.maxSpeed);
        NumberOrNull(out, ", \"portMaxWidth\": ", h.port.maxWidth);
        Put(out, !LinkJudged(h) ? ", \"narrowed\": null}" : LinkNarrowed(h) ? ", \"narrowed\": true}" : ", \"narrowed\": false}");
    }
    if (!h.aer[AerCorrectable] && !h.aer[AerNonFatal] && !h.aer[AerFatal]) {
        Put(out, ", \"aer\": null");
    } else {
        static const char* const keys[AerKinds] = {", \"aer\": {\"correctable\": ", ", \"nonFatal\": ", ", \"fatal\": "};
        for (int kind = 0; kind < AerKinds; ++kind) {
            Put(out, keys[kind]);
            if (!h.aer[kind]) Put(out, "null");
            else PutDecimal(out, static_cast<unsigned long long>(*h.aer[kind]));
        }
        Put(out, '}');
    }
    Member(out, ", \"usbVersion\": ", h.usbVersion);
    Put(out, ", \"belowCapability\": ");
    Put(out, !CapabilityJudged(h) ? "null" : BelowCapability(h, d.speed) ? "true" : "false");
    Put(out, ", \"portCouldDoBetter\": ");
    Put(out, !h.portPeer ? "null" : *h.portPeer == UsbPortPeer::Peer ? "true" : "false");
    NumberOrNull(out, ", \"problemCode\": ", h.problemCode);
}

}  // namespace

void PutJsonDevice(OutputSink& out, const NamedDevice& d)
{
    Put(out, "{\"bus\": \"");
    Put(out, BusOf(d.bus).shownName);
    Put(out, "\", \"address\": ");
    PutJsonOrNull(out, d.address);
    PutId(out, ", \"vendorId\": ", ", \"vendorHex\": \"", d.vendorId);
    PutId(out, ", \"deviceId\": ", ", \"deviceHex\": \"", d.deviceId);
    Member(out, ", \"vendorName\": ", d.names.vendor);
    Member(out, ", \"deviceName\": ", d.names.device);
    Put(out, ", \"vendorNameSource\": ");
    PutNameSource(out, d.names.vendor, d.names.vendorSource);
    Put(out, ", \"deviceNameSource\": ");
    PutNameSource(out, d.names.device, d.names.deviceSource);
    Member(out, ", \"class\": ", ClassCodeText(d));
    Member(out, ", \"className\": ", d.names.className);
    if (d.subsystem) {
        const SubsystemIds& s = *d.subsystem;
        PutId(out, ", \"subsystem\": {\"vendorId\": ", ", \"vendorHex\": \"", s.vendorId);
        PutId(out, ", \"deviceId\": ", ", \"deviceHex\": \"", s.deviceId);
        Member(out, ", \"name\": ", d.names.subsystem);
        Put(out, '}');
    } else {
        Put(out, ", \"subsystem\": null");
    }
    Member(out, ", \"revision\": ", RevisionText(d));
    Member(out, ", \"driver\": ", d.driver);
    Put(out, ", \"speedMbps\": ");
    PutSpeed(out, d.speed);
    Member(out, ", \"manufacturer\": ", d.manufacturer);
    Member(out, ", \"product\": ", d.product);
    Member(out, ", \"parent\": ", d.parent);
    NumberOrNull(out, ", \"numaNode\": ", d.numaNode);
    Member(out, ", \"serial\": ", d.serial);
    PutHealth(out, d);
    Put(out, d.installed ? ", \"installed\": true}" : ", \"installed\": false}");
}

std::string JsonDeviceObject(const NamedDevice& device)
{
    OutputSink out;
    PutJsonDevice(out, device);
    return Collected(std::move(out));
}

void PutJsonString(OutputSink& out, const char* text, size_t size)
{
    const AsciiEscapes& escapes = Escapes();
    Put(out, '"');
    for (size_t at = 0; at < size;) {
        // ASCII that stands for itself is copied a run at a time.
        size_t run = at;
        while (run < size) {
            const unsigned char c = static_cast<unsigned char>(text[run]);
            if (c >= 0x80 || escapes.text[c][0]) break;
            ++run;
        }
        if (run > at) Put(out, text + at, run - at);
        at = run;
        if (at == size) break;
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            Put(out, escapes.text[c]);
            ++at;
            continue;
        }
        // Only here is UTF-8 decoded.
        uint32_t codePoint = 0;
        const size_t length = DecodeUtf8(text, size, at, &codePoint);
        if (length == 0) {
            Put(out, "\\ufffd", 6);
            ++at;
            continue;
        }
        // C1 controls and bidirectional controls are valid JSON raw, but a
        // reader that shows the document would act on them.
        if (codePoint <= 0x9F || IsBidiControl(codePoint)) {
            Put(out, "\\u", 2);
            PutHex(out, codePoint, 4);
        } else {
            Put(out, text + at, length);
        }
        at += length;
    }
    Put(out, '"');
}

std::string JsonString(const std::string& text)
{
    OutputSink out;
    PutJson(out, text);
    return Collected(std::move(out));
}

void WriteJsonReport(OutputSink& out, const ReportSources& sources, const DeviceList& devices)
{
    const ScanFingerprints none{};
    const ScanFingerprints& prints = sources.fingerprints ? *sources.fingerprints : none;
    Put(out, "{\n  \"format\": \"halvane-report\",\n  \"formatVersion\": 2,\n  \"product\": ");
    PutJsonOrNull(out, APP_PRODUCT_NAME);
    Member(out, ",\n  \"version\": ", APP_VERSION_TEXT);
    NumberMember(out, ",\n  \"build\": ", APP_BUILD_NUMBER);
    Put(out, ",\n  \"idLists\": [\n");
    for (const BusRow& bus : BusTable) {
        const IdListFacts list = ListFacts(bus.kind);
        Member(out, "    {\"bus\": ", list.bus);
        Member(out, ", \"version\": ", list.version);
        Member(out, ", \"date\": ", list.date);
        NumberMember(out, ", \"vendors\": ", list.vendors);
        NumberMember(out, ", \"devices\": ", list.devices);
        Put(out, &bus != &BusTable[BusCount - 1] ? "},\n" : "}\n");
    }
    Put(out, "  ],\n");
    // Only in a sanitized document: what it leaves out.
    if (const std::vector<std::string> leftOut = LeftOutWhenSanitized(sources); !leftOut.empty()) {
        Put(out, "  \"sanitized\": [");
        for (size_t i = 0; i < leftOut.size(); ++i) {
            if (i) Put(out, ", ");
            PutJson(out, leftOut[i]);
        }
        Put(out, "],\n");
    }
    Put(out, "  \"summary\": [\n");
    const std::vector<SummaryFact> summary = ReportSummary(sources);
    for (size_t i = 0; i < summary.size(); ++i) {
        Put(out, "    {\"name\": ");
        PutJson(out, summary[i].name);
        Put(out, ", \"value\": ");
        PutJsonOrNull(out, summary[i].value);
        Put(out, i + 1 < summary.size() ? "},\n" : "}\n");
    }
    Put(out, "  ],\n  \"fingerprints\": {\n");
    for (const BusRow& bus : BusTable)
        NumberMember(out, (std::string(&bus == BusTable ? "    \"" : ",\n    \"") + bus.label + "\": ").c_str(),
                     BusFingerprint(prints, bus.kind));
    NumberMember(out, ",\n    \"machine\": ", prints.machineFingerprint);
    Put(out, "\n  },\n  \"buses\": [\n");
    for (const BusRow& bus : BusTable)
        WriteBus(out, bus.shownName, sources.registries[bus.kind], sources, &bus == &BusTable[BusCount - 1]);
    Put(out, "  ],\n");
    if (devices.count == 0) {
        Put(out, "  \"devices\": []\n");
    } else {
        Put(out, "  \"devices\": [\n");
        for (size_t i = 0; i < devices.count; ++i) {
            Put(out, "    ");
            PutJsonDevice(out, devices.at(i));
            Put(out, i + 1 < devices.count ? ",\n" : "\n");
        }
        Put(out, "  ]\n");
    }
    Put(out, "}\n");
}

std::string FormatJsonReport(const ReportSources& sources, const std::vector<NamedDevice>& devices)
{
    OutputSink out;
    WriteJsonReport(out, sources, ListOf(devices));
    return Collected(std::move(out));
}
