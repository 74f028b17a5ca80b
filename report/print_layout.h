// Where each line of the printed report goes: page, position and the text
// drawn, in the printer's device units. Pure, so that the page breaks can be
// checked without a printer.
#pragma once
#include <string>
#include <vector>

#include "report/report_content.h"

constexpr int PrintLeftX = 100;       // every line but devices and the subtitle
constexpr int PrintDeviceX = 250;     // device lines
constexpr int PrintSubtitleX = 2000;  // the subtitle, on the title's row
constexpr int PrintTopY = 100;        // first row of every page
constexpr int PrintFirstSectionY = 350;
constexpr int PrintLinePitch = 100;
constexpr int PrintBottomMargin = 100;  // page limit = VERTRES - this
constexpr int PrintLineBufferSize = 512;  // a drawn line keeps at most 511 bytes
constexpr int PrintFontHeight = 85;

struct PrintedLine {
    int page;  // zero-based
    int x;
    int y;
    std::string text;
};

// The lines in drawing order. A page ends only right before a line that
// would lie below VERTRES - 100; the next page continues at y = 100 with no
// heading. The only gaps: title row to the system separator (y = 350), and
// one empty row after the system summary.
std::vector<PrintedLine> LayoutPrintedReport(const std::vector<ReportLine>& lines, int verticalResolution);

// Number of pages the layout uses.
int PrintedPageCount(const std::vector<PrintedLine>& layout);
