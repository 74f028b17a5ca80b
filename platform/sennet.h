// The support library Sennet (Sennet64.dll, Sennet32.dll) as the program sees
// it: six functions bound by ordinal through the import table, the records
// handed to them and the main dialog's control-flag table. The library itself
// includes this header too, so the records are defined once.
#pragma once
#include <windows.h>

#include <cstddef>

// One calling convention for every entry point, on both architectures.
#define SENNET_API __cdecl
// The program calls through its import table; the library defines the functions.
#ifdef SENNET_LIBRARY
#define SENNET_IMPORT
#else
#define SENNET_IMPORT __declspec(dllimport)
#endif

// Ordinals, as the .def file binds them.
enum SennetOrdinal {
    SennetOrdinalInitialize = 2,
    SennetOrdinalShowAboutBox = 3,
    SennetOrdinalShowInfoBox = 4,
    SennetOrdinalEnableFeatures = 11,
    SennetOrdinalAnchorControls = 12,
    SennetOrdinalTreatWindow = 16,
};

// Interface version the program is built for (ordinal 2) and the features it
// asks for (ordinal 11).
enum : int {
    SennetVersionMajor = 3,
    SennetVersionMinor = 4,
    SennetFeatureUserInterface = 1,
};

// Roles for ordinal 16.
enum : int {
    SennetRoleTree = 0,     // (0, 0, 0): tree or list view
    SennetRoleDialog = 1,   // (1, 1, 0): a dialog; second value 1 = its children too
    SennetRoleCaption = 2,  // (2, 0, 0): caption or label
};

// Ordinal 12: a control's right and/or bottom edge keeps its distance to the
// window's right and/or bottom edge when the window is resized.
enum : int {
    SennetAnchorRight = 4,
    SennetAnchorBottom = 8,
};
// Ordinal 12, last argument: the window's size at hand-over is its minimum.
enum : int { SennetAnchorMinimumIsInitial = 1 };

struct AboutBoxRecord {
    HINSTANCE instance;
    HWND owner;
    HICON icon;
    const char* productName;
    const char* versionText;
    int buildNumber;  // padded to pointer size by the next field
    const char* copyright;
    const char* author;
    const char* maintainer;   // the program passes the author again
    const char* tagline;      // string IDS_ABOUT_LINE2
    const char* description;  // string IDS_ABOUT_LINE1
    const char* notice;       // string IDS_ABOUT_LINE3
};

struct InfoBoxRecord {
    HINSTANCE instance;
    HWND owner;
    HICON icon;
    const char* text;  // string IDS_INFO_TEXT, then the ID lists the build holds
};

struct ControlFlagsEntry {
    int controlId;
    int flags;
};

static_assert(offsetof(AboutBoxRecord, copyright) == 6 * sizeof(void*), "build number takes one pointer slot");
static_assert(sizeof(AboutBoxRecord) == 12 * sizeof(void*), "about record: 12 pointer-sized fields");
static_assert(sizeof(InfoBoxRecord) == 4 * sizeof(void*), "info record: 4 pointer-sized fields");
static_assert(sizeof(ControlFlagsEntry) == 8, "control flags: two 32-bit values");
#if defined(_WIN64)
static_assert(sizeof(AboutBoxRecord) == 96 && sizeof(InfoBoxRecord) == 32, "64-bit record sizes");
#else
static_assert(sizeof(AboutBoxRecord) == 48 && sizeof(InfoBoxRecord) == 16, "32-bit record sizes");
#endif

extern "C" {
// Ordinal 2: start-up. Non-zero when the library serves this interface version
// (same major, minor not newer than its own); 0 ends the program.
SENNET_IMPORT int SENNET_API SennetInitialize(int versionMajor, int versionMinor, int reserved1, int reserved2);
// Ordinal 3: the about box, modal to record->owner; returns when it is closed.
SENNET_IMPORT int SENNET_API SennetShowAboutBox(const AboutBoxRecord* record);
// Ordinal 4: the information box, modal to record->owner.
SENNET_IMPORT int SENNET_API SennetShowInfoBox(const InfoBoxRecord* record);
// Ordinal 11: start-up, after ordinal 2. Non-zero when every requested feature
// is available.
SENNET_IMPORT int SENNET_API SennetEnableFeatures(int features);
// Ordinal 12: keeps the control table (not copied; it must outlive the window)
// and moves the controls whenever the window is resized.
SENNET_IMPORT int SENNET_API SennetAnchorControls(HINSTANCE instance, HWND window, int reserved, int count,
                                    const ControlFlagsEntry* table, int options);
// Ordinal 16: fonts and look of one window by its role.
SENNET_IMPORT int SENNET_API SennetTreatWindow(HWND window, int role, int option, int reserved);
}
