// The JSON document of both editions (layout described in docs/report-json.md).
#pragma once
#include <string>
#include <vector>

#include "report/device_details.h"
#include "report/report_content.h"
#include "text/output_sink.h"

// text as a JSON string literal, quotes included. Valid UTF-8 passes through;
// quote, backslash, control characters (C0, DEL, C1) and bidirectional
// controls are escaped; each byte that is not part of a valid UTF-8 sequence
// becomes U+FFFD.
std::string JsonString(const std::string& text);
void PutJsonString(OutputSink& out, const char* text, size_t size);

// One device as the document's devices array holds it, on one line.
std::string JsonDeviceObject(const NamedDevice& device);
void PutJsonDevice(OutputSink& out, const NamedDevice& device);

// The whole document, two-space indented, ending with a line feed: summary,
// fingerprints, the grouped buses (both always present) and, one object a
// line, every device with what the platform knows of it.
std::string FormatJsonReport(const ReportSources& sources, const std::vector<NamedDevice>& devices);
void WriteJsonReport(OutputSink& out, const ReportSources& sources, const DeviceList& devices);
