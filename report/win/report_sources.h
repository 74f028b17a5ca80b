// The Windows program's documents: the saved report's bytes, and the others
// as the Linux edition writes them; what only Linux knows of a device is left
// out (null, empty fields), and the summary is the six environment variables,
// in UTF-8.
#pragma once
#include <string>
#include <vector>

#include "discovery/device_record.h"
#include "report/output_formats.h"
#include "report/prometheus_report.h"
#include "report/report_content.h"

// health: what the metrics say of the scan itself. records: the devices as
// ListDeviceRecords read them, each shown as far as the format's row says;
// a document that lists devices lists one entry per device from them (the
// text report lists none: its pairs come from the registries).
std::string WindowsDocument(DocumentFormat format, const ReportSources& sources, const ScanHealth& health,
                            const std::vector<DeviceRecord>& records);
