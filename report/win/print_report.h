// The print command: the device report on the printer the user chooses.
#pragma once
#include <windows.h>

#include "report/report_content.h"

// Nothing detected on the PCI bus: a message and no dialog. A cancelled
// print dialog returns silently; a failed one shows the failure message.
// Otherwise every line goes to the printer where the print layout places it.
// The dialog and messages belong to owner; the messages carry caption and
// take their texts, like the report, from sources.
void PrintReport(HWND owner, const char* caption, const ReportSources& sources);
