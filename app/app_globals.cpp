// The application globals, one of each per process.
#include "app/app_globals.h"

HINSTANCE appInstance;
char appDirectory[324];
char appTitle[128];
char appName[128];
HWND appMainWindow;
HICON appIcon48;
HMENU appMenu;
CLanguageManager* appLanguage;
DeviceRegistry* appPciRegistry;
DeviceRegistry* appUsbRegistry;
TreeControl* appTree;
ScanFingerprints appScanFingerprints;
