#include "report/report_content.h"

#include <cstdlib>

#include "catalogue/hex.h"
#include "lang/texts/text_ids.h"

const char SystemSummaryVariables[][SystemSummaryVariableSlot] = {
    "COMPUTERNAME",
    "SYSTEMDRIVE",
    "SYSTEMROOT",
    "NUMBER_OF_PROCESSORS",
    "PROCESSOR_ARCHITECTURE",
    "PROCESSOR_IDENTIFIER",
};
const int SystemSummaryVariableCount = 6;
static_assert(sizeof SystemSummaryVariables / sizeof SystemSummaryVariables[0] == 6, "six variables");

namespace {

const std::string SeparatorRule(70, '-');

ReportLine Line(ReportLineKind kind, std::string text)
{
    return ReportLine{kind, std::move(text), std::string(), 0};
}


ReportLine TitledSeparator(const char* title)
{
    return Line(ReportLineKind::Separator, SeparatorRule + " [ " + TextOrNull(title) + " ]");
}

void AddBus(std::vector<ReportLine>& lines, const char* bus, const DeviceRegistry* registry, uint32_t fingerprint)
{
    if (!registry || registry->groupCount == 0) return;
    lines.push_back(Line(ReportLineKind::Separator, SeparatorRule + " " + bus + " [0x" + HexText(fingerprint, 1) + "]"));
    WalkRegistry(
        *registry,
        [&](const VendorGroup& group) {
            lines.push_back(Line(ReportLineKind::Vendor, "[0x" + HexText(group.vendorId, 4) + "] > " + TextOrNull(group.name)));
        },
        [&](const VendorGroup&, const DeviceNode& node) {
            lines.push_back(Line(ReportLineKind::Device, "[0x" + HexText(node.deviceId, 4) + "] > " + TextOrNull(node.name)));
        });
}

}  // namespace

std::string OneLine(std::string value)
{
    for (char& c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return value;
}

std::optional<std::string> ProcessEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::vector<SummaryFact> ReportSummary(const ReportSources& sources)
{
    if (sources.summary) return *sources.summary;
    std::vector<SummaryFact> facts;
    for (int i = 0; i < SystemSummaryVariableCount; ++i) {
        const char* name = SystemSummaryVariables[i];
        facts.push_back({name, sources.environment ? sources.environment(name) : std::nullopt});
    }
    return facts;
}

const char* TextOrNull(const char* text)
{
    return text ? text : "(null)";
}

std::vector<ReportLine> BuildReportLines(const ReportSources& sources)
{
    auto text = [&](int id) { return sources.text ? sources.text(id) : nullptr; };
    std::vector<ReportLine> lines;
    // Every line is known in advance: fixed lines, and per bus a separator,
    // its groups and devices.
    size_t expected = 12 + size_t(SystemSummaryVariableCount);
    for (const DeviceRegistry* r : sources.registries.items)
        if (r) expected += 1 + size_t(r->groupCount) + size_t(r->deviceCount);
    lines.reserve(expected);

    ReportLine heading = Line(ReportLineKind::Heading, TextOrNull(sources.appTitle));
    heading.subtitle = TextOrNull(text(IDS_REPORT_SUBTITLE));
    lines.push_back(heading);

    lines.push_back(TitledSeparator(text(IDS_REPORT_SYSTEM)));
    const char* missing = sources.missingValue ? sources.missingValue : "(null)";
    for (const SummaryFact& fact : ReportSummary(sources))
        lines.push_back(Line(ReportLineKind::Summary, "[" + fact.name + "] > " + (fact.value ? OneLine(*fact.value) : missing)));

    const ScanFingerprints none{};
    const ScanFingerprints& prints = sources.fingerprints ? *sources.fingerprints : none;
    for (const BusRow& bus : BusTable)
        AddBus(lines, bus.shownName, sources.registries[bus.kind], BusFingerprint(prints, bus.kind));

    lines.push_back(TitledSeparator(text(IDS_REPORT_FINGERPRINT)));
    ReportLine fingerprint = Line(ReportLineKind::Fingerprint, TextOrNull(text(IDS_MACHINE_FINGERPRINT)));
    fingerprint.value = prints.machineFingerprint;
    lines.push_back(fingerprint);
    lines.push_back(TitledSeparator(text(IDS_REPORT_END)));
    return lines;
}
