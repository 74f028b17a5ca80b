// Ordinal 16: the look of one window by its role. A dialog (and, on request,
// its children) gets the system's message font, a caption or label the bold
// message font, a tree view the Explorer look.
#include <windows.h>

#include <commctrl.h>

#include "platform/sennet.h"
#include "support/support.h"

namespace {

// UxTheme is no known library of Windows: imported, the loader would look for
// it in the program's folder first, and the program runs elevated. It is
// taken from the system folder by full path instead; without it the tree
// keeps the classic look.
using SetWindowThemeCall = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);

SetWindowThemeCall SystemSetWindowTheme()
{
    static const SetWindowThemeCall call = [] {
        wchar_t path[MAX_PATH + 16];
        const UINT length = GetSystemDirectoryW(path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return SetWindowThemeCall(nullptr);
        lstrcpyW(path + length, L"\\uxtheme.dll");
        HMODULE library = LoadLibraryW(path);
        if (!library) return SetWindowThemeCall(nullptr);
        return reinterpret_cast<SetWindowThemeCall>(reinterpret_cast<void*>(GetProcAddress(library, "SetWindowTheme")));
    }();
    return call;
}

BOOL CALLBACK SetChildFont(HWND child, LPARAM font)
{
    SendMessageA(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

}  // namespace

extern "C" int SENNET_API SennetTreatWindow(HWND window, int role, int option, int)
{
    if (!IsWindow(window)) return 0;
    switch (role) {
    case SennetRoleDialog:
        SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(MessageFont()), TRUE);
        if (option == 1) EnumChildWindows(window, SetChildFont, reinterpret_cast<LPARAM>(MessageFont()));
        return 1;
    case SennetRoleCaption:
        SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(BoldMessageFont()), TRUE);
        return 1;
    case SennetRoleTree:
        SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(MessageFont()), TRUE);
        if (SetWindowThemeCall setTheme = SystemSetWindowTheme()) setTheme(window, L"Explorer", nullptr);
        // Painted off screen first: no flicker while the tree scrolls or fills.
        SendMessageA(window, TVM_SETEXTENDEDSTYLE, TVS_EX_DOUBLEBUFFER, TVS_EX_DOUBLEBUFFER);
        return 1;
    default:
        return 0;
    }
}
