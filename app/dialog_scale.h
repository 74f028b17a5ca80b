// The main dialog at the DPI of its monitor: what it scales when it opens and
// when it is moved to a monitor of another DPI (WM_DPICHANGED).
#pragma once
#include <windows.h>

#include "app/app_state.h"

// At WM_INITDIALOG, before the controls are anchored: records the window's
// DPI and leaves the dialog's scaling to this program (a per-monitor v2
// dialog would otherwise be scaled by the system too).
void StartDialogScale(HWND dialog, AppState& state);

// After the controls are anchored: fonts made at the system's DPI are
// scaled to the window's, the title bar's and Alt+Tab's icons are the
// images for that DPI, and the window's size now is its smallest.
void FinishDialogScale(HWND dialog, AppState& state);

// WM_DPICHANGED: the window takes the suggested rectangle; controls, fonts,
// the icons and the tree are scaled from state.dpi to dpi, and the anchoring
// starts anew from the scaled layout.
void RescaleDialog(HWND dialog, AppState& state, UINT dpi, const RECT& suggested);

// WM_GETMINMAXINFO: the smallest size at the current DPI.
void LimitTrackSize(const AppState& state, MINMAXINFO* info);

// The program icon at 48 pixels at 96 dpi, scaled to dpi.
int IconSize(UINT dpi);
