// The JSON document and the metrics of the Windows program, as the Linux
// edition writes them; what only Linux knows of a device is left out (null,
// empty labels), and the summary is the six environment variables, in UTF-8.
#pragma once
#include <string>

#include "report/prometheus_report.h"
#include "report/report_content.h"

std::string WindowsJsonReport(const ReportSources& sources);
std::string WindowsPrometheusReport(const ReportSources& sources, const ScanHealth& health);
