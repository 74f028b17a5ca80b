#include "report/json_report.h"

#include <cstdio>
#include <cstring>

#include "catalogue/bus_table.h"
#include "catalogue/hex.h"
#include "catalogue/id_lists.h"
#include "report/device_fields.h"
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

// A member: its key (with the comma before it) and its value, null for none.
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

// What the writer puts before each row's value, made once: the member's
// key after a comma or as its object's first, an identifier's hex key, and
// the group's key where a group starts.
struct MemberKeys {
    std::string after, first, hex, group;
};

const std::vector<MemberKeys>& Keys()
{
    static const std::vector<MemberKeys> keys = [] {
        std::vector<MemberKeys> list;
        for (const DeviceFieldRow& row : DeviceFieldTable()) {
            const char* group = GroupKey(row.group);
            list.push_back({std::string(", \"") + row.json + "\": ", std::string("\"") + row.json + "\": ",
                            row.hexKey ? std::string(", \"") + row.hexKey + "\": \"" : std::string(),
                            group ? std::string(", \"") + group + "\": " : std::string()});
        }
        return list;
    }();
    return keys;
}

// A Text, Bus or Decimal row's value.
void PutText(OutputSink& out, const DeviceFieldRow& row, const NamedDevice& d)
{
    std::optional<std::string> scratch;
    const std::optional<std::string>& text = TextOf(row, d, scratch);
    if (row.type == FieldType::Decimal) PutSpeed(out, text);
    else PutJsonOrNull(out, text);
}

// One member's value, as its row's type writes it.
void PutValue(OutputSink& out, const DeviceFieldRow& row, const MemberKeys& keys, const NamedDevice& d)
{
    switch (row.type) {
    case FieldType::Id: {
        const uint32_t id = row.id(d);
        PutDecimal(out, id);
        Put(out, keys.hex);
        PutHex(out, id, 4);
        Put(out, '"');
        break;
    }
    case FieldType::Bus:
    case FieldType::Text:
    case FieldType::Decimal: PutText(out, row, d); break;
    case FieldType::Number: {
        const std::optional<uint64_t> number = row.number(d);
        if (number) PutDecimal(out, static_cast<unsigned long long>(*number));
        else Put(out, "null", 4);
        break;
    }
    case FieldType::Flag: {
        const std::optional<bool> flag = row.flag(d);
        if (!flag) Put(out, "null", 4);
        else if (*flag) Put(out, "true", 4);
        else Put(out, "false", 5);
        break;
    }
    }
}

}  // namespace

// The rows of the field table in order; a group's rows in its object, or
// the group null where the device has none of it.
void PutJsonDevice(OutputSink& out, const NamedDevice& d)
{
    const std::vector<DeviceFieldRow>& rows = DeviceFieldTable();
    const std::vector<MemberKeys>& keys = Keys();
    Put(out, '{');
    FieldGroup group = FieldGroup::Device;
    bool first = true, skipping = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const DeviceFieldRow& row = rows[i];
        if (row.group != group) {
            if (group != FieldGroup::Device && !skipping) Put(out, '}');
            group = row.group;
            skipping = false;
            first = group != FieldGroup::Device;
            if (first) {
                Put(out, keys[i].group);
                skipping = !GroupPresent(group, d);
                if (skipping) Put(out, "null", 4);
                else Put(out, '{');
            }
        }
        if (skipping) continue;
        Put(out, first ? keys[i].first : keys[i].after);
        first = false;
        PutValue(out, row, keys[i], d);
    }
    if (group != FieldGroup::Device && !skipping) Put(out, '}');
    Put(out, '}');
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
    Put(out, "{\n  \"format\": \"halvane-report\",\n  \"formatVersion\": 3,\n  \"product\": ");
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
