// Loaded into the program under test by the UI driver (test code only). A
// thread of its own keeps a hidden window that answers the driver.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "tests/e2e/ui_probe.h"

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
