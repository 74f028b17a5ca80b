// The HTML report of both editions: one self-contained UTF-8 page (no
// external resource) made from the same scan and device details as the JSON
// document. A header (product, version, when scanned, host, ID lists,
// fingerprints), "attention" (every device with a fault or without a driver,
// and buses that could not be read), the system summary and the bus, vendor
// and device tree as <details>, with a filter and expand or collapse all.
// Its style and script are allowed by their hashes alone (Content-Security-
// Policy); every text from a device, the system or a document is escaped.
#pragma once
#include <optional>
#include <string>

#include "report/device_details.h"
#include "report/prometheus_report.h"
#include "report/report_content.h"
#include "text/output_sink.h"

// text for an HTML text or attribute place: first shown terminal-safe, as
// the text report and the CSV show it (controls and bidirectional controls
// as \x1b, \u202e, each byte that is not valid UTF-8 as \xNN), then & < > "
// and ' as character references.
std::string HtmlText(const std::string& text);
void PutHtmlText(OutputSink& out, const std::string& text);

// The page's Content-Security-Policy: nothing but the inline style and
// script, each allowed by its hash.
std::string HtmlContentSecurityPolicy();

// health: which buses were read and when (null: not said).
void WriteHtmlReport(OutputSink& out, const ReportSources& sources, const DeviceList& devices, const ScanHealth* health);
