// Process-wide application state, one of each per process. Set by the entry
// point and the main dialog's initialisation; read by the scan, the boxes
// and the reports.
#pragma once
#include <windows.h>

#include "app/app_info.h"
#include "discovery/fingerprint.h"

class CLanguageManager;
class DeviceRegistry;
class TreeControl;


extern HINSTANCE appInstance;
extern char appDirectory[324];
extern char appTitle[128];
extern char appName[128];
extern HWND appMainWindow;
extern HICON appIcon48;
extern HMENU appMenu;
extern CLanguageManager* appLanguage;
extern DeviceRegistry* appPciRegistry;
extern DeviceRegistry* appUsbRegistry;
extern TreeControl* appTree;
// The accumulators and fingerprints of the last scan.
extern ScanFingerprints appScanFingerprints;
