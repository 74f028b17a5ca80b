// The text report file: every line ends with CR LF (the Windows file; the
// Linux edition may ask for LF), and names, values and texts are written
// byte for byte as held. Writing the bytes is the platform's
// (report/win/replace_file, console/).
#pragma once
#include <string>
#include <vector>

#include "report/report_content.h"

extern const char CrLf[];

// The file's bytes, each line ended with lineEnd.
std::string FormatTextReport(const std::vector<ReportLine>& lines, const char* lineEnd = CrLf);
