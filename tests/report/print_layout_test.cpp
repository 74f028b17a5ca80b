// Page, position and text of every printed line.
#include <gtest/gtest.h>

#include "report/print_layout.h"
#include "report_fixture.h"
#include "tests/common/id_lists.h"

namespace {

struct Placed {
    int page, x, y;
};

void ExpectPositions(const std::vector<PrintedLine>& layout, const std::vector<Placed>& expected)
{
    ASSERT_EQ(layout.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i) + ": " + layout[i].text);
        EXPECT_EQ(layout[i].page, expected[i].page);
        EXPECT_EQ(layout[i].x, expected[i].x);
        EXPECT_EQ(layout[i].y, expected[i].y);
    }
}

// Title row, system separator and six summary lines on page 0 of a tall page.
std::vector<Placed> TallPageHead()
{
    std::vector<Placed> head = {{0, 100, 100}, {0, 2000, 100}, {0, 100, 350}};
    for (int y = 450; y <= 950; y += 100) head.push_back({0, 100, y});
    return head;
}

TEST(PrintLayout, OnePciVendorOfTwoDevicesFitsOnePage)
{
    ReportFixture f;
    FillPciTwoDevices(f);
    std::vector<Placed> expected = TallPageHead();
    const std::vector<Placed> tail = {{0, 100, 1150}, {0, 100, 1250}, {0, 250, 1350}, {0, 250, 1450},
                                      {0, 100, 1550}, {0, 100, 1650}, {0, 100, 1750}};
    expected.insert(expected.end(), tail.begin(), tail.end());
    for (int vertres : {1850, 4000}) {
        SCOPED_TRACE(vertres);
        const std::vector<PrintedLine> layout = LayoutPrintedReport(f.Lines(), vertres);
        ExpectPositions(layout, expected);
        EXPECT_EQ(PrintedPageCount(layout), 1);
    }
    const std::vector<PrintedLine> layout = LayoutPrintedReport(f.Lines(), 1850);
    EXPECT_EQ(layout[0].text, "Halvane v24.04");
    EXPECT_EQ(layout[1].text, "Device report");
    EXPECT_EQ(layout[2].text, std::string(70, '-') + " [ System ]");
    EXPECT_EQ(layout[9].text, std::string(70, '-') + " PCI [0xff]");
    EXPECT_EQ(layout[11].text, FillListedIds("[0x1237] > {pci:8086:1237}"));
    EXPECT_EQ(layout[14].text, "Machine fingerprint: 0");
    EXPECT_EQ(layout[15].text, std::string(70, '-') + " [ End of report ]");

    // One unit less and the closing separator starts a page of its own.
    const std::vector<PrintedLine> shorter = LayoutPrintedReport(f.Lines(), 1849);
    EXPECT_EQ(PrintedPageCount(shorter), 2);
    EXPECT_EQ(shorter.back().page, 1);
    EXPECT_EQ(shorter.back().y, 100);
    EXPECT_EQ(shorter[shorter.size() - 2].page, 0);
}

TEST(PrintLayout, PageLimitBelowTheFirstSection)
{
    ReportFixture f;
    FillPciTwoDevices(f);
    struct Case {
        int vertres;
        Placed separator, next;
    };
    // Limit 349: the system separator begins page 1; limit 350 keeps it on
    // page 0 alone, and the summary starts page 1.
    for (const Case& c : {Case{449, {1, 100, 100}, {1, 100, 200}}, Case{450, {0, 100, 350}, {1, 100, 100}}}) {
        SCOPED_TRACE(c.vertres);
        const std::vector<PrintedLine> layout = LayoutPrintedReport(f.Lines(), c.vertres);
        ASSERT_GE(layout.size(), 4u);
        EXPECT_EQ(layout[0].page, 0);
        EXPECT_EQ(layout[1].page, 0);
        EXPECT_EQ(layout[2].page, c.separator.page);
        EXPECT_EQ(layout[2].y, c.separator.y);
        EXPECT_EQ(layout[3].page, c.next.page);
        EXPECT_EQ(layout[3].y, c.next.y);
    }
}

TEST(PrintLayout, LongDeviceListRunsOverPages)
{
    ReportFixture f;
    for (uint32_t device = 1; device <= 30; ++device) f.pci.AddDevice(0x8086, device, true);
    const int vertres = 1050;  // limit 950
    const std::vector<PrintedLine> layout = LayoutPrintedReport(f.Lines(), vertres);
    ASSERT_EQ(layout.size(), 2u + 1 + 6 + 1 + 1 + 30 + 3);
    // Page 0 ends with the last summary line at 950; the empty row after the
    // summary falls to the top of page 1, so the PCI separator is at 200.
    EXPECT_EQ(layout[8].page, 0);
    EXPECT_EQ(layout[8].y, 950);
    const std::vector<Placed> expected = {
        {1, 100, 200},  // PCI separator
        {1, 100, 300},  // vendor
        {1, 250, 400},  // device 1
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(layout[9 + i].page, expected[i].page);
        EXPECT_EQ(layout[9 + i].x, expected[i].x);
        EXPECT_EQ(layout[9 + i].y, expected[i].y);
    }
    // Device 7 continues page 2 at the top, without repeating its vendor.
    EXPECT_EQ(layout[11 + 6].text.substr(0, 10), "[0x0007] >");
    EXPECT_EQ(layout[11 + 6].page, 2);
    EXPECT_EQ(layout[11 + 6].y, 100);
    EXPECT_EQ(layout[11 + 29].page, 4);
    EXPECT_EQ(layout[11 + 29].y, 600);
    EXPECT_EQ(layout.back().page, 4);
    EXPECT_EQ(layout.back().y, 900);
    EXPECT_EQ(PrintedPageCount(layout), 5);
    // Every page runs downward within the limit; continuation pages start at 100.
    for (size_t i = 1; i < layout.size(); ++i) {
        EXPECT_LE(layout[i].y, vertres - 100);
        if (layout[i].page == layout[i - 1].page)
            EXPECT_GE(layout[i].y, layout[i - 1].y);
        else
            EXPECT_EQ(layout[i].page, layout[i - 1].page + 1);
    }

    // One device more puts the closing separator alone on page 5.
    f.pci.AddDevice(0x8086, 31, true);
    const std::vector<PrintedLine> longer = LayoutPrintedReport(f.Lines(), vertres);
    EXPECT_EQ(PrintedPageCount(longer), 6);
    EXPECT_EQ(longer.back().y, 100);
}

TEST(PrintLayout, UsbWithoutPciFollowsTheSummaryGap)
{
    ReportFixture f;
    f.usb.AddDevice(0x045e, 0x000e, false);
    f.fingerprints.usbFingerprint = 0x10;
    f.fingerprints.machineFingerprint = 255;
    const std::vector<PrintedLine> layout = LayoutPrintedReport(f.Lines(), 1850);
    std::vector<Placed> expected = TallPageHead();
    const std::vector<Placed> tail = {{0, 100, 1150}, {0, 100, 1250}, {0, 250, 1350},
                                      {0, 100, 1450}, {0, 100, 1550}, {0, 100, 1650}};
    expected.insert(expected.end(), tail.begin(), tail.end());
    ExpectPositions(layout, expected);
    EXPECT_EQ(layout[9].text, std::string(70, '-') + " USB [0x10]");
    EXPECT_EQ(layout[13].text, "Machine fingerprint: ff");
}

TEST(PrintGrid, MapsSixHundredUnitsPerInchOntoThePrintersDots)
{
    struct Case {
        int dpiX, dpiY, vertres;
        PrintGrid expected;
    };
    const Case cases[] = {
        {600, 600, 7016, {600, 600, 600, 7016}},    // the grid is the device: the height as it is
        {300, 300, 3508, {600, 300, 300, 7016}},    // A4 at 300 dpi: the same paper in grid units
        {1200, 1200, 14032, {600, 1200, 1200, 7016}},
        {600, 300, 3508, {600, 600, 300, 7016}},    // non-square dots: only the height's scale counts
        {360, 360, 1000, {600, 360, 360, 1666}},    // 1666.7 rounded down: never below the paper
        {0, 0, 1000, {600, 600, 600, 1000}},        // no answer: the device's own units
        {600, 1, 2000000000, {600, 600, 1, 2147483647}},  // an absurd answer is clamped, not wrapped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpiX) + "x" + std::to_string(c.dpiY) + " " + std::to_string(c.vertres));
        const PrintGrid grid = MapPrintGrid(c.dpiX, c.dpiY, c.vertres);
        EXPECT_EQ(grid.windowExtent, c.expected.windowExtent);
        EXPECT_EQ(grid.viewportExtentX, c.expected.viewportExtentX);
        EXPECT_EQ(grid.viewportExtentY, c.expected.viewportExtentY);
        EXPECT_EQ(grid.pageHeight, c.expected.pageHeight);
    }
}

TEST(PrintGrid, TheSamePaperGivesTheSamePagesAtEveryResolution)
{
    ReportFixture f;
    FillPciTwoDevices(f);
    for (uint32_t device = 1; device <= 120; ++device) f.usb.AddDevice(0x046d, device, true);
    // A4's printable height (11.69 in less the driver's margins) as four printers report it.
    struct Printer {
        int dpiX, dpiY, vertres;
    };
    const Printer printers[] = {{300, 300, 3508}, {600, 600, 7016}, {1200, 1200, 14032}, {600, 300, 3508}};
    const std::vector<PrintedLine> reference =
        LayoutPrintedReport(f.Lines(), MapPrintGrid(600, 600, 7016).pageHeight);
    // Rows from 100 to the limit 6916: 69 on a full continuation page.
    EXPECT_EQ(PrintedPageCount(reference), 3);
    for (const Printer& p : printers) {
        SCOPED_TRACE(std::to_string(p.dpiX) + "x" + std::to_string(p.dpiY));
        const PrintGrid grid = MapPrintGrid(p.dpiX, p.dpiY, p.vertres);
        const std::vector<PrintedLine> layout = LayoutPrintedReport(f.Lines(), grid.pageHeight);
        ASSERT_EQ(layout.size(), reference.size());
        for (size_t i = 0; i < layout.size(); ++i) {
            EXPECT_EQ(layout[i].page, reference[i].page) << i;
            EXPECT_EQ(layout[i].y, reference[i].y) << i;
            // The row's text cell, mapped to the printer's dots, ends on the paper.
            const long long bottom = static_cast<long long>(layout[i].y + PrintFontHeight) * p.dpiY / PrintGridDpi;
            EXPECT_LE(bottom, p.vertres) << i;
        }
    }
    int rowsOnPage1 = 0;
    for (const PrintedLine& line : reference) rowsOnPage1 += line.page == 1;
    EXPECT_EQ(rowsOnPage1, 69);
}

TEST(PrintLayout, LinesAreCutAt511Bytes)
{
    ReportFixture f;
    FillPciTwoDevices(f);
    f.environment["COMPUTERNAME"] = std::string(600, 'n');
    const std::vector<ReportLine> lines = f.Lines();
    const std::string full = "[COMPUTERNAME] > " + std::string(600, 'n');
    ASSERT_EQ(lines[2].text, full);  // the file keeps the whole line
    const std::vector<PrintedLine> layout = LayoutPrintedReport(lines, 1850);
    EXPECT_EQ(layout[3].text.size(), 511u);
    EXPECT_EQ(layout[3].text, full.substr(0, 511));
    // A line of exactly 511 bytes is drawn whole.
    f.environment["COMPUTERNAME"] = std::string(511 - 17, 'n');
    EXPECT_EQ(LayoutPrintedReport(f.Lines(), 1850)[3].text.size(), 511u);
}

}  // namespace
