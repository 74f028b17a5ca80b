#include "report/report_content.h"

#include <algorithm>
#include <cstdlib>

#include "catalogue/hex.h"
#include "report/device_details.h"
#include "lang/texts/text_ids.h"

const SystemSummaryVariable SystemSummaryVariables[] = {
    {"COMPUTERNAME", true},
    {"SYSTEMDRIVE", false},
    {"SYSTEMROOT", false},
    {"NUMBER_OF_PROCESSORS", false},
    {"PROCESSOR_ARCHITECTURE", false},
    {"PROCESSOR_IDENTIFIER", false},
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

namespace {

std::vector<SummaryFact> WholeSummary(const ReportSources& sources)
{
    if (sources.summary) return *sources.summary;
    std::vector<SummaryFact> facts;
    for (int i = 0; i < SystemSummaryVariableCount; ++i) {
        const SystemSummaryVariable& variable = SystemSummaryVariables[i];
        // A value left out is not even looked up.
        const bool read = sources.environment && !(variable.identifying && sources.sanitize);
        facts.push_back({variable.name, read ? sources.environment(variable.name) : std::nullopt, variable.identifying});
    }
    return facts;
}

}  // namespace

std::vector<SummaryFact> ReportSummary(const ReportSources& sources)
{
    std::vector<SummaryFact> facts = WholeSummary(sources);
    if (sources.sanitize)
        facts.erase(std::remove_if(facts.begin(), facts.end(), [](const SummaryFact& fact) { return fact.identifying; }),
                    facts.end());
    return facts;
}

std::vector<std::string> LeftOutWhenSanitized(const ReportSources& sources)
{
    std::vector<std::string> names;
    if (!sources.sanitize) return names;
    for (const SummaryFact& fact : WholeSummary(sources))
        if (fact.identifying) names.push_back(fact.name);
    for (const IdentifyingDeviceField& field : IdentifyingDeviceFields()) names.push_back(field.key);
    return names;
}

std::optional<std::string> HostName(const ReportSources& sources)
{
    for (const SummaryFact& fact : ReportSummary(sources))
        if (fact.identifying) return fact.value;
    return std::nullopt;
}

std::string JoinedNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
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
    size_t expected = 13 + size_t(SystemSummaryVariableCount);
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
    // A sanitized report says so where the left-out lines would be.
    if (const std::vector<std::string> leftOut = LeftOutWhenSanitized(sources); !leftOut.empty())
        lines.push_back(Line(ReportLineKind::Summary, std::string(TextOrNull(text(IDS_REPORT_SANITIZED))) + ": " +
                                                          OneLine(JoinedNames(leftOut))));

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
