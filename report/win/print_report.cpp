#include "report/win/print_report.h"

#include <commdlg.h>

#include <cstdio>

#include "catalogue/device_registry.h"
#include "halvane_version.h"
#include "lang/texts/text_ids.h"
#include "platform/owned.h"
#include "report/print_layout.h"

namespace {

// A fixed-pitch font the font mapper picks by pitch and family alone; its
// height is in grid units, like every position of the layout.
HFONT CreateReportFont()
{
    return CreateFontA(PrintFontHeight, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_OUTLINE_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FIXED_PITCH | FF_MODERN, nullptr);
}

// Starts a page drawn in grid units with the report's font. The mapping and
// the font are set again on every page: some printer drivers reset a
// device context's attributes when a page starts.
void StartGridPage(HDC printer, const PrintGrid& grid, HFONT font)
{
    StartPage(printer);
    SetMapMode(printer, MM_ANISOTROPIC);
    SetWindowExtEx(printer, grid.windowExtent, grid.windowExtent, nullptr);
    SetViewportExtEx(printer, grid.viewportExtentX, grid.viewportExtentY, nullptr);
    SelectObject(printer, font);
}

}  // namespace

void PrintReport(HWND owner, const char* caption, const ReportSources& sources)
{
    if (sources.registries[DeviceKind::Pci]->groupCount == 0) {
        MessageBoxA(owner, sources.text(IDS_NOTHING_DETECTED), caption, MB_ICONINFORMATION);
        return;
    }

    PRINTDLGA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.Flags = PD_RETURNDC;
    const bool chosen = PrintDlgA(&dialog);
    // The printer set-up the dialog returns is of no use here, whatever it
    // answered. Owners end in reverse order: the mode is freed before the names.
    const OwnedGlobal devNames(dialog.hDevNames), devMode(dialog.hDevMode);
    if (!chosen) {
        // Zero: the user cancelled.
        if (CommDlgExtendedError() != 0)
            MessageBoxA(owner, sources.text(IDS_PRINT_FAILED), caption, MB_ICONERROR);
        return;
    }

    // The font outlives the context it is selected into.
    const OwnedGdiObject<HFONT> font(CreateReportFont());
    const OwnedDC printerContext(dialog.hDC);
    HDC printer = printerContext.get();
    char documentName[128];
    snprintf(documentName, sizeof documentName, "%s v%s", APP_PRODUCT_NAME, APP_VERSION_TEXT);
    const PrintGrid grid = MapPrintGrid(GetDeviceCaps(printer, LOGPIXELSX), GetDeviceCaps(printer, LOGPIXELSY),
                                        GetDeviceCaps(printer, VERTRES));

    // Printing goes on to the end whatever the printer calls answer: the
    // document is never aborted half-way.
    DOCINFOA document = {};
    document.cbSize = sizeof document;
    document.lpszDocName = documentName;
    StartDocA(printer, &document);
    StartGridPage(printer, grid, font.get());
    int page = 0;
    for (const PrintedLine& line : LayoutPrintedReport(BuildReportLines(sources), grid.pageHeight)) {
        for (; page < line.page; ++page) {
            EndPage(printer);
            StartGridPage(printer, grid, font.get());
        }
        TextOutA(printer, line.x, line.y, line.text.data(), static_cast<int>(line.text.size()));
    }
    EndPage(printer);
    EndDoc(printer);
}
