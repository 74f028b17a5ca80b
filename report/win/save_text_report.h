// The save command: the device report as a text file the user chooses.
#pragma once
#include <windows.h>

#include "report/report_content.h"

// Flags of the save dialog: asks before replacing a file, leaves the current
// directory alone, wants an existing folder and refuses read-only files.
constexpr DWORD SaveDialogFlags = 0x00A0880A;
constexpr DWORD SaveFileNameSize = 520;

// Nothing detected on either bus: a message and no dialog. A cancelled
// dialog returns silently. The report replaces the chosen file in one step
// (ReplaceFileWhole); any failure gets the failure message and leaves an
// existing file as it was; only a complete file is reported as saved.
// The dialog belongs to owner and instance; the messages carry caption and
// take their texts, like the report, from sources.
void SaveTextReport(HWND owner, HINSTANCE instance, const char* caption, const ReportSources& sources);
