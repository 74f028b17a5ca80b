// The reports from what the last scan left: the registries, the
// fingerprints, the language texts and the process environment.
#pragma once
#include <string>
#include <vector>

#include "report/report_content.h"

std::vector<ReportLine> CurrentReportLines();

// The JSON document and the metrics, as the Linux edition writes them; what
// only Linux knows of a device is left out (null, empty labels), and the
// summary is the six environment variables, in UTF-8.
std::string CurrentJsonReport();
std::string CurrentPrometheusReport();
