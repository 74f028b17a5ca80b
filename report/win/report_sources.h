// The report's lines from what the last scan left: the registries, the
// fingerprints, the language texts and the process environment.
#pragma once
#include <vector>

#include "report/report_content.h"

std::vector<ReportLine> CurrentReportLines();
