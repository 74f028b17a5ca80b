#include "app/dialog_scale.h"

#include <vector>

#include "app/main_dialog.h"
#include "lang/texts/text_ids.h"
#include "platform/owned.h"
#include "platform/sennet.h"
#include "ui/display_scale.h"
#include "ui/tree_control.h"

namespace {

// The fonts made for the current DPI, one per font the controls had; the
// previous set goes once no control holds it any more.
std::vector<OwnedGdiObject<HFONT>> scaledFonts;

int Scale(int value, UINT from, UINT to)
{
    return MulDiv(value, static_cast<int>(to), static_cast<int>(from));
}

int AnchorFlags(int controlId)
{
    for (const ControlFlagsEntry& entry : MainControlFlags)
        if (entry.controlId == controlId) return entry.flags;
    return 0;
}

UINT SystemDpi()
{
    static const auto getDpiForSystem = reinterpret_cast<UINT(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForSystem")));
    if (getDpiForSystem) return getDpiForSystem();
    const WindowDC screen(nullptr);
    const int dpi = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

// Every control's font scaled from one DPI to the other, one new font per
// font the controls had.
void ScaleFonts(HWND dialog, UINT from, UINT to)
{
    // Deleted when this returns, after every control has taken its new font.
    std::vector<OwnedGdiObject<HFONT>> previousFonts;
    previousFonts.swap(scaledFonts);
    std::vector<std::pair<HFONT, HFONT>> fontFor;  // the font a control had, the one it gets
    auto scaledFont = [&](HFONT font) -> HFONT {
        for (const auto& pair : fontFor)
            if (pair.first == font) return pair.second;
        LOGFONTA description;
        if (!GetObjectA(font, sizeof description, &description)) return font;
        description.lfHeight = Scale(description.lfHeight, from, to);
        description.lfWidth = Scale(description.lfWidth, from, to);
        HFONT made = CreateFontIndirectA(&description);
        if (!made) return font;
        scaledFonts.emplace_back(made);
        fontFor.emplace_back(font, made);
        return made;
    };
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        HFONT font = reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0));
        if (font) SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(scaledFont(font)), FALSE);
    }
}

struct Child {
    HWND window;
    RECT rect;  // in the dialog's client coordinates
};

// The title bar's and Alt+Tab's icons drawn for dpi from their own images,
// not scaled from the class icon's.
void SetWindowIcons(HWND dialog, HINSTANCE instance, UINT dpi)
{
    const struct { WPARAM which; int size; } Icons[] = {{ICON_SMALL, 16}, {ICON_BIG, 32}};
    for (const auto& icon : Icons) {
        const int size = ScaleToDpi(icon.size, dpi);
        HANDLE image = LoadImageA(instance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, size, size, LR_SHARED);
        if (image) SendMessageA(dialog, WM_SETICON, icon.which, reinterpret_cast<LPARAM>(image));
    }
}

}  // namespace

int IconSize(UINT dpi)
{
    return ScaleToDpi(48, dpi);
}

void StartDialogScale(HWND dialog, AppState& state)
{
    state.dpi = WindowDpi(dialog);
    // Windows 10 1703 on: no second scaling by the dialog manager.
    using SetBehaviourCall = BOOL(WINAPI*)(HWND, int, int);
    const int DisableAll = 1;  // DDC_DISABLE_ALL
    static const auto setBehaviour = reinterpret_cast<SetBehaviourCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetDialogDpiChangeBehavior")));
    if (setBehaviour) setBehaviour(dialog, DisableAll, DisableAll);
}

void FinishDialogScale(HWND dialog, AppState& state)
{
    // On a monitor whose DPI is not the system's, the support library's
    // fonts (made at the system's DPI) would be too large or too small.
    const UINT system = SystemDpi();
    if (state.dpi != system) {
        ScaleFonts(dialog, system, state.dpi);
        if (state.tree) state.tree->SetLook(state.dpi);
    }
    SetWindowIcons(dialog, state.instance, state.dpi);
    RECT frame;
    GetWindowRect(dialog, &frame);
    state.minimumSize = {frame.right - frame.left, frame.bottom - frame.top};
}

void RescaleDialog(HWND dialog, AppState& state, UINT dpi, const RECT& suggested)
{
    const UINT from = state.dpi;
    if (dpi == 0 || dpi == from) {
        SetWindowPos(dialog, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // The controls are placed here; the anchoring would move them by the
    // old layout while the window changes size.
    SennetAnchorControls(state.instance, dialog, 0, 0, nullptr, 0);
    RECT client;
    GetClientRect(dialog, &client);
    std::vector<Child> children;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect;
        GetWindowRect(child, &rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        children.push_back({child, rect});
    }
    // The smallest size at the new DPI before the window takes the new size.
    state.minimumSize = {Scale(state.minimumSize.cx, from, dpi), Scale(state.minimumSize.cy, from, dpi)};
    SetWindowPos(dialog, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT scaledClient;
    GetClientRect(dialog, &scaledClient);

    for (const Child& child : children) {
        const int flags = AnchorFlags(GetDlgCtrlID(child.window));
        RECT target = {Scale(child.rect.left, from, dpi), Scale(child.rect.top, from, dpi),
                       Scale(child.rect.right, from, dpi), Scale(child.rect.bottom, from, dpi)};
        // An anchored edge keeps its scaled distance to the window's edge.
        if (flags & SennetAnchorRight) target.right = scaledClient.right - Scale(client.right - child.rect.right, from, dpi);
        if (flags & SennetAnchorBottom)
            target.bottom = scaledClient.bottom - Scale(client.bottom - child.rect.bottom, from, dpi);
        SetWindowPos(child.window, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ScaleFonts(dialog, from, dpi);

    state.dpi = dpi;
    HICON icon = static_cast<HICON>(
        LoadImageA(state.instance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, IconSize(dpi), IconSize(dpi), LR_DEFAULTCOLOR));
    if (icon) state.icon48 = icon;  // the previous one may still be shown by an open box: kept
    SetWindowIcons(dialog, state.instance, dpi);
    if (state.tree) state.tree->SetLook(dpi);
    // The minimum is answered by LimitTrackSize from now on.
    SennetAnchorControls(state.instance, dialog, 0, MainControlFlagsCount, MainControlFlags, 0);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void LimitTrackSize(const AppState& state, MINMAXINFO* info)
{
    if (state.minimumSize.cx <= 0) return;
    info->ptMinTrackSize.x = state.minimumSize.cx;
    info->ptMinTrackSize.y = state.minimumSize.cy;
}
