#include "app/main_dialog.h"

#include <dbt.h>

#include <cstdio>
#include <memory>

#include "app/boxes.h"
#include "app/device_scan.h"
#include "app/dialog_scale.h"
#include "catalogue/device_registry.h"
#include "lang/language_manager.h"
#include "lang/texts/text_ids.h"
#include "platform/sennet.h"
#include "report/win/print_report.h"
#include "report/win/save_text_report.h"
#include "ui/tree_control.h"

namespace {

// The message box's own loop repaints the dialog; while the keys are still
// held that repaint would open box after box without this guard.
bool showingBuildInformation;

void SetCount(HWND dialog, int controlId, int32_t count)
{
    char text[16];
    snprintf(text, sizeof text, "%i", count);
    SetDlgItemTextA(dialog, controlId, text);
}

// The tree and the registries exist only once the initialisation has made
// them: a message that arrives earlier (while the missing-menu box runs its
// own loop, say) must not reach them.
bool DialogReady(const AppState* state)
{
    return state && state->tree && state->pciRegistry && state->usbRegistry;
}

// The state handed over with WM_INITDIALOG; null before it.
AppState* StateOf(HWND dialog)
{
    return reinterpret_cast<AppState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// WM_INITDIALOG; false when the language library has no main menu (the
// dialog is then already destroyed).
bool InitDialog(HWND dialog, AppState& state)
{
    state.mainWindow = dialog;
    StartDialogScale(dialog, state);
    const int iconSize = IconSize(state.dpi);
    state.icon48 = static_cast<HICON>(
        LoadImageA(state.instance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, iconSize, iconSize, LR_DEFAULTCOLOR));
    state.menu = state.language->LoadMenuResource(IDM_MAIN);
    if (!state.menu) {
        MessageBoxA(nullptr, "CAN'T SET MENU!\n\nAbort", state.name, MB_ICONERROR);
        DestroyWindow(dialog);
        return false;
    }
    DestroyMenu(GetMenu(dialog));  // the template's placeholder
    SetMenu(dialog, state.menu);

    static const struct { int control, string; } Texts[] = {
        {IDC_CATALOGUE_GROUP, IDS_CATALOGUE_CAPTION}, {IDC_PCI_LABEL, IDS_PCI},
        {IDC_PCI_VENDOR_LABEL, IDS_PCI_VENDORS},      {IDC_PCI_DEVICE_LABEL, IDS_PCI_DEVICES},
        {IDC_USB_LABEL, IDS_USB},                     {IDC_USB_VENDOR_LABEL, IDS_USB_VENDORS},
        {IDC_USB_DEVICE_LABEL, IDS_USB_DEVICES},      {IDC_FINGERPRINT_GROUP, IDS_FINGERPRINT_CAPTION},
    };
    for (const auto& text : Texts) SetDlgItemTextA(dialog, text.control, state.language->GetString(text.string));

    SennetTreatWindow(dialog, SennetRoleDialog, 1, 0);
    SetTitleSuffix(state, "");
    for (int control : {IDC_CATALOGUE_GROUP, IDC_PCI_LABEL, IDC_USB_LABEL, IDC_FINGERPRINT_GROUP})
        SennetTreatWindow(GetDlgItem(dialog, control), SennetRoleCaption, 0, 0);
    SennetTreatWindow(GetDlgItem(dialog, IDC_DEVICE_TREE), SennetRoleTree, 0, 0);

    state.tree = std::make_unique<TreeControl>(dialog, IDC_DEVICE_TREE);
    state.tree->SetLook(state.dpi);
    state.pciRegistry = std::make_unique<DeviceRegistry>(DeviceKind::Pci);
    state.usbRegistry = std::make_unique<DeviceRegistry>(DeviceKind::Usb);

    HICON classIcon = LoadIconA(state.instance, MAKEINTRESOURCEA(IDI_APP));
#ifdef _WIN64
    SetClassLongPtrA(dialog, GCLP_HICON, reinterpret_cast<LONG_PTR>(classIcon));
#else
    SetClassLongA(dialog, GCL_HICON, reinterpret_cast<LONG>(classIcon));
#endif

    SetCount(dialog, IDC_PCI_VENDOR_COUNT, state.pciRegistry->vendorTableSize);
    SetCount(dialog, IDC_PCI_DEVICE_COUNT, state.pciRegistry->deviceTableSize);
    SetCount(dialog, IDC_USB_VENDOR_COUNT, state.usbRegistry->vendorTableSize);
    SetCount(dialog, IDC_USB_DEVICE_COUNT, state.usbRegistry->deviceTableSize);

    EnableMenuItem(GetMenu(dialog), IDM_PRINT, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(GetMenu(dialog), IDM_SAVE, MF_BYCOMMAND | MF_GRAYED);

    SennetAnchorControls(state.instance, dialog, 0, MainControlFlagsCount, MainControlFlags, SennetAnchorMinimumIsInitial);
    FinishDialogScale(dialog, state);
    RefreshDevices(dialog, state);
    return true;
}

// Left Ctrl, left Shift and left Alt held, and the point on the white band
// (right edge excluded, bottom edge included): the build information.
void BuildInformationGesture(HWND dialog, LPARAM point)
{
    if (showingBuildInformation) return;
    for (int key : {VK_LCONTROL, VK_LSHIFT, VK_LMENU})
        if (!(GetKeyState(key) & 0x8000)) return;
    RECT band;
    GetWindowRect(GetDlgItem(dialog, IDC_BAND), &band);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&band), 2);
    int x = static_cast<short>(LOWORD(point)), y = static_cast<short>(HIWORD(point));
    if (x < band.left || x > band.right - 1 || y < band.top || y > band.bottom) return;
    showingBuildInformation = true;
    ShowBuildInformation(dialog);
    showingBuildInformation = false;
}

void DrawIcon48(const AppState* state, const DRAWITEMSTRUCT* item)
{
    if (!state || item->CtlType != ODT_STATIC || item->CtlID != IDC_ICON_PICTURE) return;
    SetBkColor(item->hDC, RGB(255, 255, 255));
    const int size = IconSize(state->dpi);
    DrawIconEx(item->hDC, 0, 0, state->icon48, size, size, 0, nullptr, DI_NORMAL);
}

// Command 4013 and the system close. The dialog is ended with result 1 and
// then destroyed by the modal call itself (WM_DESTROY below tears down):
// destroying it from inside the modal loop would make that loop return 0 on
// some systems (Wine) instead of the dialog's result.
void CloseMainDialog(HWND dialog)
{
    EndDialog(dialog, 1);
}

}  // namespace

void RefreshDevices(HWND dialog, AppState& state)
{
    ScanDevices(dialog, state);
    UINT enabled = state.pciRegistry->groupCount > 0 ? MF_ENABLED : MF_DISABLED;
    EnableMenuItem(GetMenu(dialog), IDM_PRINT, MF_BYCOMMAND | enabled);
    EnableMenuItem(GetMenu(dialog), IDM_SAVE, MF_BYCOMMAND | enabled);
}

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    AppState* state = StateOf(dialog);
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        return InitDialog(dialog, *reinterpret_cast<AppState*>(lParam)) ? TRUE : FALSE;
    case WM_COMMAND:
        if (!DialogReady(state)) break;
        // Everything else, IDOK and IDCANCEL among it, is ignored: Enter and
        // Escape do not close the dialog.
        switch (LOWORD(wParam)) {
        case IDM_REFRESH: RefreshDevices(dialog, *state); break;
        case IDM_PRINT: PrintReport(dialog, state->name, ReportSourcesOf(*state)); break;
        case IDM_SAVE: SaveTextReport(dialog, state->instance, state->name, ReportSourcesOf(*state)); break;
        case IDM_EXIT: CloseMainDialog(dialog); break;
        case IDM_INFO: ShowInfoBox(dialog, *state); break;
        case IDM_ABOUT: ShowAboutBox(dialog, *state); break;
        }
        break;
    case WM_SYSCOMMAND:
        if (LOWORD(wParam) == SC_CLOSE) CloseMainDialog(dialog);
        break;
    case WM_DEVICECHANGE:
        if (wParam == DBT_DEVNODES_CHANGED && DialogReady(state)) RefreshDevices(dialog, *state);
        break;
    case WM_DRAWITEM:
        DrawIcon48(state, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        break;
    case WM_DPICHANGED:
        if (!DialogReady(state)) break;
        RescaleDialog(dialog, *state, LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return TRUE;
    case WM_GETMINMAXINFO:
        if (state) LimitTrackSize(*state, reinterpret_cast<MINMAXINFO*>(lParam));
        break;
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
        // A high-contrast theme switched on or off, or its colours changed.
        if (DialogReady(state) && (message == WM_SYSCOLORCHANGE || wParam == SPI_SETHIGHCONTRAST))
            state->tree->SetLook(state->dpi);
        break;
    case WM_PAINT:
    case WM_RBUTTONDBLCLK:
        BuildInformationGesture(dialog, lParam);  // WM_PAINT: lParam 0, the band's corner
        break;
    case WM_DESTROY:
        if (state) ReleaseState(*state);
        EndDialog(dialog, 1);
        break;
    }
    return FALSE;
}
