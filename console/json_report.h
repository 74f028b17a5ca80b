// The console edition's JSON document (layout described in docs/report-json.md).
#pragma once
#include <string>

#include "report/report_content.h"

// text as a JSON string literal, quotes included. Valid UTF-8 passes through;
// quote, backslash and control characters are escaped; each byte that is not
// part of a valid UTF-8 sequence becomes U+FFFD.
std::string JsonString(const std::string& text);

// The whole document, two-space indented, ending with a line feed. Both buses
// are always present; the summary values come from sources.environment.
std::string FormatJsonReport(const ReportSources& sources);
