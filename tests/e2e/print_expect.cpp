// What a printout of a device fixture must hold, for the printing test: reads
// the fixture as the device-service stand-in serves it, builds the report
// with the program's English texts and this process's environment (the
// same Wine environment the program gets), asks the default printer for its
// resolution and printable height and prints the print layout's pages and
// rows for that paper:
//
//   print_expect DEVICES
//   printer DPI_X DPI_Y VERTRES PAGE_HEIGHT   (the height in grid units)
//   pages N
//   row PAGE Y TEXT      one per printed row, in order; the texts of a row
//                        (title and subtitle) joined by one blank
//
// Exit code 2 when there is no default printer or the fixture cannot be read.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "halvane_version.h"
#include "discovery/hardware_id.h"
#include "lang/texts/texts.h"
#include "report/print_layout.h"

namespace {

bool ReadFixture(const char* path, DeviceRegistry& pci, DeviceRegistry& usb, ScanFingerprints& prints)
{
    FILE* file = fopen(path, "r");
    if (!file) return false;
    DeviceRegistry* section = nullptr;
    char line[1024];
    while (fgets(line, sizeof line, file)) {
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] == '#' || line[0] == '\0') continue;
        if (line[0] == '[') {
            section = strncmp(line, "[PCI]", 5) == 0 ? &pci : strncmp(line, "[USB]", 5) == 0 ? &usb : nullptr;
            continue;
        }
        char* tab = strchr(line, '\t');
        if (!section || !tab) continue;
        *tab = '\0';
        char* firstId = tab + 1;
        firstId[strcspn(firstId, "\t")] = '\0';
        uint8_t state = static_cast<uint8_t>(atoi(line));
        RecordDevice(section == &pci ? DeviceKind::Pci : DeviceKind::Usb, firstId, IsInstalledState(&state, 1), *section,
                     prints);
    }
    fclose(file);
    ComputeFingerprints(prints);
    return true;
}

struct PrinterCaps {
    int dpiX, dpiY, vertres;
};

bool DefaultPrinterCaps(PrinterCaps& caps)
{
    char name[256];
    DWORD size = sizeof name;
    if (!GetDefaultPrinterA(name, &size)) return false;
    HDC printer = CreateDCA(nullptr, name, nullptr, nullptr);
    if (!printer) return false;
    caps = {GetDeviceCaps(printer, LOGPIXELSX), GetDeviceCaps(printer, LOGPIXELSY), GetDeviceCaps(printer, VERTRES)};
    DeleteDC(printer);
    return caps.vertres > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: print_expect DEVICES\n");
        return 2;
    }
    DeviceRegistry pci(DeviceKind::Pci), usb(DeviceKind::Usb);
    ScanFingerprints prints = {};
    if (!ReadFixture(argv[1], pci, usb, prints)) {
        fprintf(stderr, "print_expect: cannot read %s\n", argv[1]);
        return 2;
    }
    PrinterCaps caps;
    if (!DefaultPrinterCaps(caps)) {
        fprintf(stderr, "print_expect: no default printer\n");
        return 2;
    }
    const PrintGrid grid = MapPrintGrid(caps.dpiX, caps.dpiY, caps.vertres);
    char title[128];
    snprintf(title, sizeof title, "%s v%s", APP_PRODUCT_NAME, APP_VERSION_TEXT);
    ReportSources sources = {title, &pci, &usb, &prints,
                             [](int id) { return FindText(id, TextLanguage::English); }, ProcessEnvironment};
    std::vector<PrintedLine> layout = LayoutPrintedReport(BuildReportLines(sources), grid.pageHeight);
    printf("printer %d %d %d %d\npages %d\n", caps.dpiX, caps.dpiY, caps.vertres, grid.pageHeight,
           PrintedPageCount(layout));
    for (size_t i = 0; i < layout.size(); ++i) {
        std::string row = layout[i].text;
        for (; i + 1 < layout.size() && layout[i + 1].page == layout[i].page && layout[i + 1].y == layout[i].y; ++i)
            row += " " + layout[i + 1].text;
        printf("row %d %d %s\n", layout[i].page, layout[i].y, row.c_str());
    }
    pci.Clear();
    usb.Clear();
    return 0;
}
