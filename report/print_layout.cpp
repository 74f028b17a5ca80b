#include "report/print_layout.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

std::string Cut(std::string text)
{
    if (text.size() > PrintLineBufferSize - 1) text.resize(PrintLineBufferSize - 1);
    return text;
}

struct Cursor {
    int limit;
    int page = 0;
    int y = PrintTopY;

    void BreakIfBelowLimit()
    {
        if (y > limit) {
            ++page;
            y = PrintTopY;
        }
    }
    void Advance()
    {
        y += PrintLinePitch;
        BreakIfBelowLimit();
    }
};

std::string PrintedText(const ReportLine& line)
{
    if (line.kind != ReportLineKind::Fingerprint) return line.text;
    // The printout shows the machine fingerprint without the 0x of the file.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%x", line.value);
    return line.text + ": " + digits;
}

}  // namespace

PrintGrid MapPrintGrid(int dotsPerInchX, int dotsPerInchY, int verticalResolution)
{
    const int x = dotsPerInchX > 0 ? dotsPerInchX : PrintGridDpi;
    const int y = dotsPerInchY > 0 ? dotsPerInchY : PrintGridDpi;
    // In 64 bits and clamped: a driver's odd answer must not wrap.
    const long long height = static_cast<long long>(verticalResolution) * PrintGridDpi / y;
    return {PrintGridDpi, x, y, static_cast<int>(std::min<long long>(height, std::numeric_limits<int>::max()))};
}

std::vector<PrintedLine> LayoutPrintedReport(const std::vector<ReportLine>& lines, int pageHeight)
{
    std::vector<PrintedLine> out;
    Cursor cursor{pageHeight - PrintBottomMargin};
    bool afterHeading = false, inSummary = false;
    for (const ReportLine& line : lines) {
        if (line.kind == ReportLineKind::Heading) {
            // Title and subtitle share the first row of the first page.
            out.push_back({cursor.page, PrintLeftX, PrintTopY, Cut(line.text)});
            out.push_back({cursor.page, PrintSubtitleX, PrintTopY, Cut(line.subtitle)});
            afterHeading = true;
            continue;
        }
        if (afterHeading) {
            // The system separator sits at a fixed row below the title.
            cursor.y = PrintFirstSectionY;
            cursor.BreakIfBelowLimit();
            afterHeading = false;
            inSummary = true;
        } else {
            if (inSummary && line.kind != ReportLineKind::Summary) {
                cursor.Advance();  // the one empty row after the summary
                inSummary = false;
            }
            cursor.Advance();
        }
        int x = line.kind == ReportLineKind::Device ? PrintDeviceX : PrintLeftX;
        out.push_back({cursor.page, x, cursor.y, Cut(PrintedText(line))});
    }
    return out;
}

int PrintedPageCount(const std::vector<PrintedLine>& layout)
{
    return layout.empty() ? 0 : layout.back().page + 1;
}
