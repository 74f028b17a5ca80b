// Loaded into the program under test by the UI driver (test code only). A
// thread of its own keeps a hidden window that answers the driver.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "tests/e2e/ui_probe.h"
#include "tests/win/iat_hook.h"

namespace {

HINSTANCE probeModule;
HWND watchedWindow;
CRITICAL_SECTION textsLock;
char texts[UI_PROBE_TEXTS_SIZE];  // being recorded
char taken[UI_PROBE_TEXTS_SIZE];  // handed to the driver

volatile LONG markersSeen;
HHOOK markerHook;

// Runs on the program's UI thread for every message it takes from its queue.
LRESULT CALLBACK CountMarker(int code, WPARAM wParam, LPARAM lParam)
{
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && message->message == UI_PROBE_MARKER) InterlockedIncrement(&markersSeen);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Runs on the program's UI thread for every message sent to its windows.
LRESULT CALLBACK RecordText(int code, WPARAM wParam, LPARAM lParam)
{
    auto* message = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->hwnd == watchedWindow && message->message == WM_SETTEXT && message->lParam) {
        EnterCriticalSection(&textsLock);
        size_t used = strlen(texts);
        snprintf(texts + used, sizeof texts - used, "%s\n", reinterpret_cast<const char*>(message->lParam));
        LeaveCriticalSection(&textsLock);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The high-contrast theme the program is told about.
volatile LONG highContrast;
using SystemParametersInfoCall = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT);
SystemParametersInfoCall realSystemParametersInfo;

BOOL WINAPI ReportHighContrast(UINT action, UINT size, PVOID data, UINT flags)
{
    BOOL result = realSystemParametersInfo(action, size, data, flags);
    if (action == SPI_GETHIGHCONTRAST && result && data) {
        auto* contrast = static_cast<HIGHCONTRASTA*>(data);
        if (highContrast) contrast->dwFlags |= HCF_HIGHCONTRASTON;
        else contrast->dwFlags &= ~static_cast<DWORD>(HCF_HIGHCONTRASTON);
    }
    return result;
}

template <typename Call>
Call User32Call(const char* name)
{
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), name)));
}

LRESULT TextExtent(HWND control)
{
    char text[1024] = {};
    GetWindowTextA(control, text, sizeof text);
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE extent = {};
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &extent);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return MAKELRESULT(extent.cx, extent.cy);
}

UINT lastDpi;  // of the previous UI_PROBE_DPI_CHANGE

LRESULT ChangeDpi(HWND window, UINT dpi)
{
    static const auto getDpiForWindow = User32Call<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    UINT from = lastDpi ? lastDpi : getDpiForWindow ? getDpiForWindow(window) : USER_DEFAULT_SCREEN_DPI;
    RECT rect;
    GetWindowRect(window, &rect);
    rect.right = rect.left + MulDiv(rect.right - rect.left, static_cast<int>(dpi), static_cast<int>(from));
    rect.bottom = rect.top + MulDiv(rect.bottom - rect.top, static_cast<int>(dpi), static_cast<int>(from));
    lastDpi = dpi;
    return SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&rect));
}

LRESULT WindowDpi(HWND window)
{
    static const auto getDpiForWindow = User32Call<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    static const auto getContext = User32Call<HANDLE(WINAPI*)(HWND)>("GetWindowDpiAwarenessContext");
    static const auto getAwareness = User32Call<int(WINAPI*)(HANDLE)>("GetAwarenessFromDpiAwarenessContext");
    if (!getDpiForWindow || !getContext || !getAwareness) return UI_PROBE_MISSING;
    return MAKELRESULT(getDpiForWindow(window), getAwareness(getContext(window)));
}

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UI_PROBE_MENU_STATE) {
        HMENU menu = GetMenu(reinterpret_cast<HWND>(wParam));
        UINT state = menu ? GetMenuState(menu, static_cast<UINT>(lParam), MF_BYCOMMAND) : UI_PROBE_MISSING;
        return static_cast<LRESULT>(state == static_cast<UINT>(-1) ? UI_PROBE_MISSING : state);
    }
    if (message == UI_PROBE_UPDATE_PENDING) return GetUpdateRect(reinterpret_cast<HWND>(wParam), nullptr, FALSE);
    if (message == UI_PROBE_WATCH_TEXTS) {
        watchedWindow = reinterpret_cast<HWND>(wParam);
        DWORD thread = GetWindowThreadProcessId(watchedWindow, nullptr);
        return SetWindowsHookExA(WH_CALLWNDPROC, RecordText, probeModule, thread) != nullptr;
    }
    if (message == UI_PROBE_COUNT_MARKERS) {
        if (!markerHook) {
            DWORD thread = GetWindowThreadProcessId(reinterpret_cast<HWND>(wParam), nullptr);
            markerHook = SetWindowsHookExA(WH_GETMESSAGE, CountMarker, probeModule, thread);
        }
        return markerHook ? markersSeen : -1;
    }
    if (message == UI_PROBE_TEXT_EXTENT) return TextExtent(reinterpret_cast<HWND>(wParam));
    if (message == UI_PROBE_DPI) return WindowDpi(reinterpret_cast<HWND>(wParam));
    if (message == UI_PROBE_DPI_CHANGE) return ChangeDpi(reinterpret_cast<HWND>(wParam), static_cast<UINT>(lParam));
    if (message == UI_PROBE_HIGH_CONTRAST) {
        InterlockedExchange(&highContrast, wParam != 0);
        if (!realSystemParametersInfo)
            realSystemParametersInfo = reinterpret_cast<SystemParametersInfoCall>(
                HookImport("user32.dll", "SystemParametersInfoA", reinterpret_cast<void*>(ReportHighContrast)));
        return realSystemParametersInfo != nullptr;
    }
    if (message == UI_PROBE_TAKE_TEXTS) {
        EnterCriticalSection(&textsLock);
        memcpy(taken, texts, sizeof taken);
        texts[0] = '\0';
        LeaveCriticalSection(&textsLock);
        return reinterpret_cast<LRESULT>(taken);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

DWORD WINAPI ProbeThread(LPVOID module)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ProbeProc;
    windowClass.hInstance = static_cast<HINSTANCE>(module);
    windowClass.lpszClassName = UI_PROBE_CLASS;
    RegisterClassA(&windowClass);
    CreateWindowA(UI_PROBE_CLASS, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, static_cast<HINSTANCE>(module), nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        probeModule = module;
        InitializeCriticalSection(&textsLock);
        HANDLE thread = CreateThread(nullptr, 0, ProbeThread, module, 0, nullptr);
        if (thread) CloseHandle(thread);
    }
    return TRUE;
}
