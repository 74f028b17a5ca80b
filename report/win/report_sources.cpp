#include "report/win/report_sources.h"

#include "app/app_globals.h"
#include "discovery/win/enumerate_devices.h"
#include "lang/language_manager.h"

std::vector<ReportLine> CurrentReportLines()
{
    ReportSources sources;
    sources.appTitle = appTitle;
    sources.pciRegistry = appPciRegistry;
    sources.usbRegistry = appUsbRegistry;
    sources.fingerprints = &appScanFingerprints;
    sources.text = [](int id) { return appLanguage ? appLanguage->GetString(id) : nullptr; };
    sources.environment = ProcessEnvironment;  // the runtime's copy of the environment
    return BuildReportLines(sources);
}
