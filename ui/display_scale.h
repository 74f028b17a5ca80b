// Pixels at the display's scale. Layouts are designed at 96 dpi (100 %) and
// scaled to the DPI of the window's monitor.
#pragma once
#include <windows.h>

// The DPI the window is drawn at: its monitor's when the system has
// per-monitor DPI (Windows 10 1607 on), else the system's. Looked up at run
// time, so the program still starts where the newer calls are missing.
UINT WindowDpi(HWND window);

// value, given in pixels at 96 dpi, at dpi (rounded).
int ScaleToDpi(int value, UINT dpi);

// Whether the user has chosen a high-contrast theme.
bool HighContrastOn();
