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
