#include "report/output_formats.h"

#include "report/csv_report.h"
#include "report/json_report.h"
#include "report/prometheus_report.h"
#include "report/text_report.h"
#include "text/terminal_safe.h"

namespace {

std::string RenderText(const DocumentInput& input)
{
    std::vector<ReportLine> lines = BuildReportLines(*input.sources);
    if (input.terminalSafe)
        for (ReportLine& line : lines) line.text = TerminalSafe(line.text);
    return FormatTextReport(lines, input.lineEnd);
}

std::string RenderJson(const DocumentInput& input)
{
    return FormatJsonReport(*input.sources, *input.devices);
}

std::string RenderPrometheus(const DocumentInput& input)
{
    return FormatPrometheus(*input.devices, *input.sources->fingerprints, input.health ? *input.health : ScanHealth{});
}

std::string RenderCsv(const DocumentInput& input)
{
    return FormatCsvReport(*input.devices, input.windowsFile);
}

}  // namespace

const DocumentFormatRow DocumentFormats[] = {
    {DocumentFormat::Text, "report", "/report", nullptr, "the device report, as File > Save as text writes it",
     "the device report (the default)", DeviceFacts::Ids, true, RenderText},
    {DocumentFormat::Json, "json", "/json", "json", "the JSON document (UTF-8), as halvane-report --json",
     "a JSON document (report, fingerprints and every device)", DeviceFacts::All, true, RenderJson},
    {DocumentFormat::Prometheus, "prometheus", "/prometheus", "prometheus",
     "metrics for the textfile collector of windows_exporter", "metrics for node_exporter's textfile collector",
     DeviceFacts::Drivers, false, RenderPrometheus},
    {DocumentFormat::Csv, "csv", "/csv", "csv", "one row per device, for spreadsheets (UTF-8)",
     "one row per device, for spreadsheets (RFC 4180, UTF-8)", DeviceFacts::All, false, RenderCsv},
};
const size_t DocumentFormatCount = sizeof DocumentFormats / sizeof DocumentFormats[0];

const DocumentFormatRow& FormatRow(DocumentFormat format)
{
    for (const DocumentFormatRow& row : AllDocumentFormats())
        if (row.format == format) return row;
    return DocumentFormats[0];
}

std::string RenderDocument(DocumentFormat format, const DocumentInput& input)
{
    return FormatRow(format).render(input);
}
