// The application's state, one per process: made by the entry point and
// handed to what needs it (the main dialog through DialogBoxParam's lParam,
// its commands and scan, the run without a window).
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "app/app_info.h"
#include "catalogue/device_registry.h"
#include "discovery/fingerprint.h"
#include "lang/language_manager.h"
#include "report/report_content.h"
#include "ui/tree_control.h"

struct AppState {
    HINSTANCE instance = nullptr;
    std::wstring directory;  // the program's folder, whole; empty when it cannot be read
    char title[128] = {};  // "Halvane v24.04"
    char name[128] = {};   // "Halvane": the caption of the program's messages
    HWND mainWindow = nullptr;
    HICON icon48 = nullptr;  // 48 pixels at 96 dpi, scaled with the main window's DPI
    UINT dpi = USER_DEFAULT_SCREEN_DPI;  // the main window's, as last laid out
    SIZE minimumSize = {};               // the main window's smallest size at that DPI
    HMENU menu = nullptr;  // the language manager's, attached to the main window
    // The one reference to the manager; giving it up takes the main menu,
    // its strings and the language library with it.
    std::unique_ptr<CLanguageManager, ReleaseReference> language;
    std::unique_ptr<DeviceRegistry> pciRegistry;
    std::unique_ptr<DeviceRegistry> usbRegistry;
    std::unique_ptr<TreeControl> tree;
    // The accumulators and fingerprints of the last scan.
    ScanFingerprints fingerprints = {};
};

// The main window's end: deletes the registries, then releases the language
// manager, each only if made. What is left (the tree) goes with the state.
void ReleaseState(AppState& state);

// The two registries by bus, for the scan and the report.
BusRegistries AppRegistries(const AppState& state);

// What the reports are made of: the registries and fingerprints of the last
// scan, the language's texts and the process environment. Valid while state
// is.
ReportSources ReportSourcesOf(const AppState& state);
