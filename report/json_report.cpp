#include "report/json_report.h"

#include <cstdio>

#include "catalogue/hex.h"
#include "catalogue/id_lists.h"
#include "halvane_version.h"
#include "text/terminal_safe.h"
#include "text/utf8.h"

namespace {

std::string Number(unsigned long value)
{
    return std::to_string(value);
}

struct Writer {
    std::string out;
    void Line(int depth, const std::string& text) { out += std::string(size_t(depth) * 2, ' ') + text + "\n"; }
};

// A name of the tables, or null where they lack it (the tree and the text
// report show the fallback text there instead).
std::string ListedJson(const char* tableName, const ReportSources& sources)
{
    const std::optional<std::string> name = ListedName(tableName, sources.nameToUtf8);
    return name ? JsonString(*name) : "null";
}

void WriteBus(Writer& w, const char* bus, const DeviceRegistry* registry, const ReportSources& sources, bool last)
{
    w.Line(2, "{");
    w.Line(3, "\"bus\": " + JsonString(bus) + ",");
    const VendorGroup* first = registry ? registry->firstGroup : nullptr;
    if (!first) {
        w.Line(3, "\"vendors\": []");
    } else {
        w.Line(3, "\"vendors\": [");
        WalkRegistry(
            *registry,
            [&](const VendorGroup& group) {
                if (&group != first) {  // the previous group ends
                    w.Line(5, "]");
                    w.Line(4, "},");
                }
                w.Line(4, "{");
                w.Line(5, "\"id\": " + Number(group.vendorId) + ",");
                w.Line(5, "\"name\": " + ListedJson(ListedVendorName(*registry, group.vendorId), sources) + ",");
                w.Line(5, "\"devices\": [");
            },
            [&](const VendorGroup& group, const DeviceNode& node) {
                w.Line(6, "{\"id\": " + Number(node.deviceId) +
                              ", \"name\": " + ListedJson(ListedDeviceName(*registry, group.vendorId, node.deviceId), sources) +
                              ", \"installed\": " + (node.installed ? "true" : "false") + "}" + (node.next ? "," : ""));
            });
        w.Line(5, "]");
        w.Line(4, "}");
        w.Line(3, "]");
    }
    w.Line(2, last ? "}" : "},");
}

std::string StringOrNull(const std::string& text)
{
    return text.empty() ? "null" : JsonString(text);
}

// The kernel's speed in Mbit/s ("480", "1.5") as a JSON number, or null.
std::string SpeedNumber(const std::string& speed)
{
    size_t dot = speed.find('.');
    bool plain = !speed.empty() && speed.find_first_not_of("0123456789.") == std::string::npos && speed[0] != '.' &&
                 speed.back() != '.' && (dot == std::string::npos || speed.find('.', dot + 1) == std::string::npos);
    return plain ? speed : "null";
}

std::string NameOrNull(const std::optional<std::string>& name)
{
    return name ? JsonString(*name) : "null";
}

// Where a name comes from: the built-in ID tables or the device itself.
std::string NameSource(const std::optional<std::string>& name, bool fromDevice)
{
    return !name ? "null" : fromDevice ? "\"device\"" : "\"ids\"";
}

}  // namespace

std::string JsonDeviceObject(const DeviceDetails& d)
{
    const bool pci = d.bus == DeviceKind::Pci;
    std::string o = "{\"bus\": \"" + std::string(pci ? "PCI" : "USB") + "\", \"address\": " + NameOrNull(d.address);
    o += ", \"vendorId\": " + Number(d.vendorId) + ", \"vendorHex\": \"" + HexText(d.vendorId, 4) + "\"";
    o += ", \"deviceId\": " + Number(d.deviceId) + ", \"deviceHex\": \"" + HexText(d.deviceId, 4) + "\"";
    o += ", \"vendorName\": " + NameOrNull(d.vendorName);
    o += ", \"deviceName\": " + NameOrNull(d.deviceName);
    o += ", \"vendorNameSource\": " + NameSource(d.vendorName, d.vendorNameFromDevice);
    o += ", \"deviceNameSource\": " + NameSource(d.deviceName, d.deviceNameFromDevice);
    o += ", \"class\": " + StringOrNull(d.classCode);
    o += ", \"className\": " + NameOrNull(d.className);
    if (d.subsystem) {
        const DeviceSubsystem& s = *d.subsystem;
        o += ", \"subsystem\": {\"vendorId\": " + Number(s.vendorId) + ", \"vendorHex\": \"" + HexText(s.vendorId, 4) +
             "\", \"deviceId\": " + Number(s.deviceId) + ", \"deviceHex\": \"" + HexText(s.deviceId, 4) +
             "\", \"name\": " + NameOrNull(s.name) + "}";
    } else {
        o += ", \"subsystem\": null";
    }
    o += ", \"revision\": " + StringOrNull(d.revision);
    o += ", \"driver\": " + StringOrNull(d.driver);
    o += ", \"speedMbps\": " + SpeedNumber(d.speed);
    o += ", \"manufacturer\": " + StringOrNull(d.manufacturer) + ", \"product\": " + StringOrNull(d.product);
    o += ", \"parent\": " + StringOrNull(d.parent);
    o += std::string(", \"installed\": ") + (d.installed ? "true" : "false") + "}";
    return o;
}

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            out += "\\ufffd";
            ++at;
            continue;
        }
        if (length > 1) {
            // C1 controls and bidirectional controls are valid JSON raw, but
            // a reader that shows the document would act on them.
            uint32_t codePoint = 0;
            DecodeUtf8(text.data(), text.size(), at, &codePoint);
            if (codePoint <= 0x9F || IsBidiControl(codePoint)) {
                out += "\\u" + HexText(codePoint, 4);
            } else {
                out.append(text, at, length);
            }
            at += length;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u" + HexText(c, 4);
            } else {
                out += char(c);
            }
        }
        ++at;
    }
    return out + "\"";
}

std::string FormatJsonReport(const ReportSources& sources, const std::vector<DeviceDetails>& devices)
{
    const ScanFingerprints none{};
    const ScanFingerprints& prints = sources.fingerprints ? *sources.fingerprints : none;
    Writer w;
    w.Line(0, "{");
    w.Line(1, "\"format\": \"halvane-report\",");
    w.Line(1, "\"formatVersion\": 2,");
    w.Line(1, "\"product\": " + JsonString(APP_PRODUCT_NAME) + ",");
    w.Line(1, "\"version\": " + JsonString(APP_VERSION_TEXT) + ",");
    w.Line(1, "\"build\": " + Number(APP_BUILD_NUMBER) + ",");
    w.Line(1, "\"idLists\": [");
    for (DeviceKind kind : {DeviceKind::Pci, DeviceKind::Usb}) {
        const IdListFacts list = ListFacts(kind);
        w.Line(2, "{\"bus\": " + JsonString(list.bus) + ", \"version\": " + JsonString(list.version) +
                      ", \"date\": " + JsonString(list.date) + ", \"vendors\": " + Number(list.vendors) +
                      ", \"devices\": " + Number(list.devices) + "}" + (kind == DeviceKind::Pci ? "," : ""));
    }
    w.Line(1, "],");
    w.Line(1, "\"summary\": [");
    const std::vector<SummaryFact> summary = ReportSummary(sources);
    for (size_t i = 0; i < summary.size(); ++i) {
        const SummaryFact& fact = summary[i];
        w.Line(2, "{\"name\": " + JsonString(fact.name) + ", \"value\": " +
                      (fact.value ? JsonString(*fact.value) : "null") + "}" + (i + 1 < summary.size() ? "," : ""));
    }
    w.Line(1, "],");
    w.Line(1, "\"fingerprints\": {");
    w.Line(2, "\"pci\": " + Number(prints.pciFingerprint) + ",");
    w.Line(2, "\"usb\": " + Number(prints.usbFingerprint) + ",");
    w.Line(2, "\"machine\": " + Number(prints.machineFingerprint));
    w.Line(1, "},");
    w.Line(1, "\"buses\": [");
    WriteBus(w, "PCI", sources.pciRegistry, sources, false);
    WriteBus(w, "USB", sources.usbRegistry, sources, true);
    w.Line(1, "],");
    if (devices.empty()) {
        w.Line(1, "\"devices\": []");
    } else {
        w.Line(1, "\"devices\": [");
        for (size_t i = 0; i < devices.size(); ++i)
            w.Line(2, JsonDeviceObject(devices[i]) + (i + 1 < devices.size() ? "," : ""));
        w.Line(1, "]");
    }
    w.Line(0, "}");
    return w.out;
}
