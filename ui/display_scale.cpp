/*
 * Finds the DPI a window is drawn at, scales 96-dpi sizes to it with rounding, and reports whether
 * high contrast is on.
 */
#include "ui/display_scale.h"

#include "platform/owned.h"

UINT WindowDpi(HWND window)
{
    using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
    // The lookup runs once. It is null where user32 lacks the call.
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow) {
        UINT dpi = getDpiForWindow(window);
        // 0 means the call failed, so the device context is tried next.
        if (dpi > 0) return dpi;
    }
    const WindowDC dc(window);
    const int dpi = dc.get() ? GetDeviceCaps(dc.get(), LOGPIXELSY) : 0;
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

int ScaleToDpi(int value, UINT dpi)
{
    // MulDiv rounds to nearest: 6 at 144 dpi gives 9.
    return MulDiv(value, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

bool HighContrastOn()
{
    // cbSize must be set before the call.
    HIGHCONTRASTA contrast = {sizeof contrast, 0, nullptr};
    return SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}
