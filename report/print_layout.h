// Where each line of the printed report goes: page, position and the text
// drawn. Pure, so that the page breaks can be checked without a printer.
//
// Every position and size is in units of a 600-dot-per-inch grid, whatever
// the printer's resolution: the printer's device context maps that grid onto
// its own dots (PrintGrid below), so the same lines land on the same pages
// at the same size on paper at 300, 600 or 1200 dpi.
#pragma once
#include <string>
#include <vector>

#include "report/report_content.h"

constexpr int PrintGridDpi = 600;     // grid units per inch, both ways
constexpr int PrintLeftX = 100;       // every line but devices and the subtitle
constexpr int PrintDeviceX = 250;     // device lines
constexpr int PrintSubtitleX = 2000;  // the subtitle, on the title's row
constexpr int PrintTopY = 100;        // first row of every page
constexpr int PrintFirstSectionY = 350;
constexpr int PrintLinePitch = 100;
constexpr int PrintBottomMargin = 100;  // page limit = page height - this
constexpr int PrintLineBufferSize = 512;  // a drawn line keeps at most 511 bytes
constexpr int PrintFontHeight = 85;

// The anisotropic mapping of the grid onto a printer: a window extent of
// PrintGridDpi units both ways shown through a viewport of the printer's
// dots per inch (LOGPIXELSX, LOGPIXELSY), and the printable height
// (VERTRES) in grid units, rounded down so that no row lands off the paper.
struct PrintGrid {
    int windowExtent;
    int viewportExtentX;
    int viewportExtentY;
    int pageHeight;
};

// A resolution that is not positive (no printer answer) counts as the
// grid's own, so the grid is then the device's units.
PrintGrid MapPrintGrid(int dotsPerInchX, int dotsPerInchY, int verticalResolution);

struct PrintedLine {
    int page;  // zero-based
    int x;
    int y;
    std::string text;
};

// The lines in drawing order for a printable height in grid units. A page
// ends only right before a line that would lie below pageHeight - 100; the
// next page continues at y = 100 with no heading. The only gaps: title row
// to the system separator (y = 350), and one empty row after the system
// summary.
std::vector<PrintedLine> LayoutPrintedReport(const std::vector<ReportLine>& lines, int pageHeight);

// Number of pages the layout uses.
int PrintedPageCount(const std::vector<PrintedLine>& layout);
