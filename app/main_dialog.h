// The main dialog (template 1000) and its refresh.
#pragma once
#include <windows.h>

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Rescans, then enables save and print when the PCI registry holds a vendor
// group and disables them (MF_DISABLED, not grayed) otherwise.
void RefreshDevices(HWND dialog);
