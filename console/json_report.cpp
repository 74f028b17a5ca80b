#include "console/json_report.h"

#include <cstdio>

#include "app/app_info.h"

namespace {

// Length of the valid UTF-8 sequence at text[at], or 0 when there is none
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short).
size_t Utf8SequenceLength(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else
        return 0;
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

std::string Number(unsigned long value)
{
    return std::to_string(value);
}

struct Writer {
    std::string out;
    void Line(int depth, const std::string& text) { out += std::string(size_t(depth) * 2, ' ') + text + "\n"; }
};

void WriteBus(Writer& w, const char* bus, const DeviceRegistry* registry, bool last)
{
    w.Line(2, "{");
    w.Line(3, "\"bus\": " + JsonString(bus) + ",");
    const VendorGroup* first = registry ? registry->firstGroup : nullptr;
    if (!first) {
        w.Line(3, "\"vendors\": []");
    } else {
        w.Line(3, "\"vendors\": [");
        for (const VendorGroup* group = first; group; group = group->next) {
            w.Line(4, "{");
            w.Line(5, "\"id\": " + Number(group->vendorId) + ",");
            w.Line(5, "\"name\": " + JsonString(TextOrNull(group->name)) + ",");
            w.Line(5, "\"devices\": [");
            for (const DeviceNode* node = group->firstDevice; node; node = node->next) {
                w.Line(6, "{\"id\": " + Number(node->deviceId) + ", \"name\": " + JsonString(TextOrNull(node->name)) +
                              ", \"installed\": " + (node->installed ? "true" : "false") + "}" + (node->next ? "," : ""));
            }
            w.Line(5, "]");
            w.Line(4, std::string("}") + (group->next ? "," : ""));
        }
        w.Line(3, "]");
    }
    w.Line(2, last ? "}" : "},");
}

}  // namespace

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
            out.append(text, at, length);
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
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += char(c);
            }
        }
        ++at;
    }
    return out + "\"";
}

std::string FormatJsonReport(const ReportSources& sources)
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
    WriteBus(w, "PCI", sources.pciRegistry, false);
    WriteBus(w, "USB", sources.usbRegistry, true);
    w.Line(1, "]");
    w.Line(0, "}");
    return w.out;
}
