// The main dialog (template 1000) and its refresh.
#pragma once
#include <windows.h>

#include "app/app_state.h"

#include "lang/texts/text_ids.h"
#include "platform/sennet.h"

// lParam of WM_INITDIALOG (DialogBoxParam's last argument): the AppState the
// dialog works on, which outlives it.
INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Rescans, then enables save and print when the PCI registry holds a vendor
// group and disables them (MF_DISABLED, not grayed) otherwise.
void RefreshDevices(HWND dialog, AppState& state);

// How the main dialog's controls follow its edges (handed over with ordinal 12).
inline constexpr ControlFlagsEntry MainControlFlags[] = {
    {IDC_BAND, SennetAnchorBottom},
    {IDC_BAND_SEPARATOR, SennetAnchorBottom},
    {IDC_DEVICE_TREE, SennetAnchorRight | SennetAnchorBottom},
    {IDC_FINGERPRINT_GROUP, SennetAnchorRight},
    {IDC_FINGERPRINT, SennetAnchorRight},
};
inline constexpr int MainControlFlagsCount = sizeof MainControlFlags / sizeof MainControlFlags[0];
