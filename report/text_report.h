// The text report file: every line ends with CR LF (the Windows file; the
// Linux edition may ask for LF), and names, values and texts are written
// byte for byte as held.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "report/report_content.h"

extern const char CrLf[];

// The file's bytes, each line ended with lineEnd.
std::string FormatTextReport(const std::vector<ReportLine>& lines, const char* lineEnd = CrLf);

// Writes the bytes to an open stream; false when a write or the flush failed.
bool WriteTextReport(std::FILE* stream, const std::vector<ReportLine>& lines);

enum class TextReportResult { Written, OpenFailed, WriteFailed };

// Creates or truncates the file at path (opened in binary mode, so the
// bytes are the same as a text-mode write on Windows) and writes the report.
// WriteFailed when any write or the close failed: the file is then incomplete
// and must not be reported as saved.
TextReportResult SaveTextReportFile(const char* path, const std::vector<ReportLine>& lines);
