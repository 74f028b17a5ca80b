#include "report/text_report.h"

#include <cstdio>

const char CrLf[] = "\r\n";

std::string FormatTextReport(const std::vector<ReportLine>& lines, const char* lineEnd)
{
    const std::string LineEnd = lineEnd;
    std::string out;
    for (const ReportLine& line : lines) {
        switch (line.kind) {
        case ReportLineKind::Heading:
            // The file opens with an empty line, then "title - subtitle".
            out += LineEnd;
            out += line.text + " - " + line.subtitle;
            break;
        case ReportLineKind::Separator:
            out += LineEnd;
            out += line.text;
            break;
        case ReportLineKind::Device:
            out += '\t';
            out += line.text;
            break;
        case ReportLineKind::Fingerprint: {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%x", line.value);
            out += line.text + ": 0x" + digits;
            break;
        }
        case ReportLineKind::Summary:
        case ReportLineKind::Vendor:
            out += line.text;
            break;
        }
        out += LineEnd;
    }
    return out;
}

bool WriteTextReport(std::FILE* stream, const std::vector<ReportLine>& lines)
{
    const std::string bytes = FormatTextReport(lines);
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    return std::fflush(stream) == 0 && written;
}

TextReportResult SaveTextReportFile(const char* path, const std::vector<ReportLine>& lines)
{
    std::FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file) return TextReportResult::OpenFailed;
    bool written = WriteTextReport(file, lines);
    bool closed = std::fclose(file) == 0;
    return written && closed ? TextReportResult::Written : TextReportResult::WriteFailed;
}
