#include "report/text_report.h"

#include "text/terminal_safe.h"

const char CrLf[] = "\r\n";

void WriteTextReport(OutputSink& out, const std::vector<ReportLine>& lines, const char* lineEnd, bool terminalSafe)
{
    const std::string LineEnd = lineEnd;
    auto text = [&](const std::string& line) {
        if (terminalSafe) PutTerminalSafe(out, line);
        else Put(out, line);
    };
    for (const ReportLine& line : lines) {
        switch (line.kind) {
        case ReportLineKind::Heading:
            // The file opens with an empty line, then "title - subtitle".
            Put(out, LineEnd);
            text(line.text);
            Put(out, " - ", 3);
            Put(out, line.subtitle);
            break;
        case ReportLineKind::Separator:
            Put(out, LineEnd);
            text(line.text);
            break;
        case ReportLineKind::Device:
            Put(out, '\t');
            text(line.text);
            break;
        case ReportLineKind::Fingerprint:
            text(line.text);
            Put(out, ": 0x", 4);
            PutHex(out, line.value, 1);
            break;
        case ReportLineKind::Summary:
        case ReportLineKind::Vendor:
            text(line.text);
            break;
        }
        Put(out, LineEnd);
    }
}

std::string FormatTextReport(const std::vector<ReportLine>& lines, const char* lineEnd)
{
    OutputSink out;
    WriteTextReport(out, lines, lineEnd, false);
    return Collected(std::move(out));
}
