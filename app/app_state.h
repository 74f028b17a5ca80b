// The application's state, one per process: made by the entry point and
// handed to what needs it (the main dialog through DialogBoxParam's lParam,
// its commands and scan, the run without a window).
#pragma once
#include <windows.h>

#include <string>

#include "app/app_info.h"
#include "discovery/fingerprint.h"
#include "report/report_content.h"

class CLanguageManager;
class DeviceRegistry;
class TreeControl;

struct AppState {
    HINSTANCE instance = nullptr;
    std::wstring directory;  // the program's folder, whole; empty when it cannot be read
    char title[128] = {};  // "Halvane v24.04"
    char name[128] = {};   // "Halvane": the caption of the program's messages
    HWND mainWindow = nullptr;
    HICON icon48 = nullptr;  // 48 pixels at 96 dpi, scaled with the main window's DPI
    UINT dpi = USER_DEFAULT_SCREEN_DPI;  // the main window's, as last laid out
    SIZE minimumSize = {};               // the main window's smallest size at that DPI
    HMENU menu = nullptr;
    CLanguageManager* language = nullptr;
    DeviceRegistry* pciRegistry = nullptr;
    DeviceRegistry* usbRegistry = nullptr;
    TreeControl* tree = nullptr;
    // The accumulators and fingerprints of the last scan.
    ScanFingerprints fingerprints = {};
};

// Deletes the registries and releases the language manager, which takes the
// main menu, its strings and the language library with it; each only if made.
void ReleaseState(AppState& state);

// What the reports are made of: the registries and fingerprints of the last
// scan, the language's texts and the process environment. Valid while state
// is.
ReportSources ReportSourcesOf(const AppState& state);
