#include "report/output_formats.h"

#include "report/csv_report.h"
#include "report/html_report.h"
#include "report/json_report.h"
#include "report/prometheus_report.h"
#include "report/text_report.h"

namespace {

void RenderText(const DocumentInput& input, OutputSink& out)
{
    WriteTextReport(out, BuildReportLines(*input.sources), input.lineEnd, input.terminalSafe);
}

void RenderJson(const DocumentInput& input, OutputSink& out)
{
    WriteJsonReport(out, *input.sources, input.devices);
}

void RenderPrometheus(const DocumentInput& input, OutputSink& out)
{
    WritePrometheus(out, input.devices, *input.sources->fingerprints, input.health ? *input.health : ScanHealth{},
                    LeftOutWhenSanitized(*input.sources));
}

void RenderCsv(const DocumentInput& input, OutputSink& out)
{
    WriteCsvReport(out, input.devices, input.windowsFile, LeftOutWhenSanitized(*input.sources));
}

void RenderHtml(const DocumentInput& input, OutputSink& out)
{
    WriteHtmlReport(out, *input.sources, input.devices, input.health);
}

}  // namespace

const DocumentFormatRow DocumentFormats[] = {
    {DocumentFormat::Text, "report", "the text report", "/report", nullptr,
     "the device report, as File > Save as text writes it", "the device report (the default)", IdsOnly, true,
     PartialScan::NotWritten, WatchForm::None, DiffForm::Lines, DeviceChoice::WholeMachine, LineEnds::Chosen,
     Sanitizing::Offered, RenderText},
    {DocumentFormat::Json, "json", "JSON", "/json", "json", "the JSON document (UTF-8), as halvane-report --json",
     "a JSON document (report, fingerprints and every device)", EveryFact, true, PartialScan::NotWritten,
     WatchForm::EventLines, DiffForm::Document, DeviceChoice::FilteredWhenWatched, LineEnds::Fixed,
     Sanitizing::Offered, RenderJson},
    {DocumentFormat::Prometheus, "prometheus", "the metrics", "/prometheus", "prometheus",
     "metrics for the textfile collector of windows_exporter", "metrics for node_exporter's textfile collector",
     HealthFacts, false, PartialScan::UnreadBusMarked, WatchForm::RewrittenFile, DiffForm::None,
     DeviceChoice::WholeMachine, LineEnds::Fixed, Sanitizing::Offered, RenderPrometheus},
    {DocumentFormat::Csv, "csv", "CSV", "/csv", "csv", "one row per device, for spreadsheets (UTF-8)",
     "one row per device, for spreadsheets (RFC 4180, UTF-8)", EveryFact, false, PartialScan::NotWritten,
     WatchForm::None, DiffForm::None, DeviceChoice::WholeMachine, LineEnds::Fixed, Sanitizing::Offered, RenderCsv},
    {DocumentFormat::Html, "html", "the web page", "/html", "html",
     "the report as one web page to look at or print (UTF-8)",
     "the report as one self-contained web page to look at or print", EveryFact, true,
     PartialScan::NotWritten, WatchForm::None, DiffForm::None, DeviceChoice::WholeMachine, LineEnds::Fixed,
     Sanitizing::Offered, RenderHtml},
};
const size_t DocumentFormatCount = sizeof DocumentFormats / sizeof DocumentFormats[0];

const DocumentFormatRow& FormatRow(DocumentFormat format)
{
    for (const DocumentFormatRow& row : AllDocumentFormats())
        if (row.format == format) return row;
    return DocumentFormats[0];
}

std::string OneOf(const std::vector<std::string>& choices)
{
    std::string text;
    for (size_t i = 0; i < choices.size(); ++i)
        text += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
    return text;
}

void RenderDocument(DocumentFormat format, const DocumentInput& input, OutputSink& out)
{
    // A sanitized document's renderer is handed the devices without what it
    // leaves out, so no renderer can show it; the summary is left out by
    // ReportSummary, and each renderer names what was left out.
    if (input.sources && input.sources->sanitize) {
        DocumentInput sanitized = input;
        sanitized.devices = SanitizedList(input.devices);
        FormatRow(format).render(sanitized, out);
        return;
    }
    FormatRow(format).render(input, out);
}

std::string RenderDocument(DocumentFormat format, const DocumentInput& input)
{
    OutputSink out;
    RenderDocument(format, input, out);
    return Collected(std::move(out));
}
