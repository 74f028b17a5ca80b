// Loaded into the program under test by the UI driver (test code only). A
// thread of its own keeps a hidden window that answers the driver.
#include <windows.h>

#include "tests/e2e/ui_probe.h"

namespace {

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UI_PROBE_MENU_STATE) {
        HMENU menu = GetMenu(reinterpret_cast<HWND>(wParam));
        UINT state = menu ? GetMenuState(menu, static_cast<UINT>(lParam), MF_BYCOMMAND) : UI_PROBE_MISSING;
        return static_cast<LRESULT>(state == static_cast<UINT>(-1) ? UI_PROBE_MISSING : state);
    }
    if (message == UI_PROBE_UPDATE_PENDING) return GetUpdateRect(reinterpret_cast<HWND>(wParam), nullptr, FALSE);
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
        HANDLE thread = CreateThread(nullptr, 0, ProbeThread, module, 0, nullptr);
        if (thread) CloseHandle(thread);
    }
    return TRUE;
}
