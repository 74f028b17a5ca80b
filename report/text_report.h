// The text report file: every line ends with CR LF (the Windows file; the
// Linux edition may ask for LF), and names, values and texts are written
// byte for byte as held. Writing the bytes is the platform's
// (report/win/replace_file, console/).
#pragma once
#include <string>
#include <vector>

#include "report/report_content.h"
#include "text/output_sink.h"

extern const char CrLf[];

// The file's bytes, each line ended with lineEnd.
std::string FormatTextReport(const std::vector<ReportLine>& lines, const char* lineEnd = CrLf);
// The same into out; with terminalSafe each line's text (not the heading's
// subtitle, one of the program's own texts) is shown terminal-safe.
void WriteTextReport(OutputSink& out, const std::vector<ReportLine>& lines, const char* lineEnd, bool terminalSafe);
