#include "tests/e2e/driven_program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/e2e/ui_probe.h"

namespace ui_driver {

PROCESS_INFORMATION program;
HWND mainWindow;

namespace {

// Slower machines (the emulated x86 one) stretch every wait by the whole
// factor.
DWORD WaitLimitMs()
{
    const char* factor = getenv("HALVANE_TEST_TIME_FACTOR");
    const long times = factor ? strtol(factor, nullptr, 10) : 1;
    return 60000 * static_cast<DWORD>(times > 1 && times <= 100 ? times : 1);
}

// The probe library loaded into the program: menus and update regions
// cannot be read from another process under Wine.
HWND Probe()
{
    HWND probe = FindWindowA(UI_PROBE_CLASS, nullptr);
    if (probe && IsOwnWindow(probe)) return probe;
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    strcpy(strrchr(path, '\\') + 1, "ui_probe.dll");
    RemoteBuffer remote(sizeof path);
    WriteProcessMemory(program.hProcess, remote.address, path, sizeof path, nullptr);
    auto load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
    HANDLE thread = CreateRemoteThread(program.hProcess, nullptr, 0, load, remote.address, 0, nullptr);
    if (!thread) Fail("cannot load the probe into the program");
    WaitForSingleObject(thread, TimeoutMs);
    CloseHandle(thread);
    WaitFor("the probe", [&] {
        probe = FindWindowA(UI_PROBE_CLASS, nullptr);
        return probe && IsOwnWindow(probe);
    });
    return probe;
}

}  // namespace

const DWORD TimeoutMs = WaitLimitMs();

void Fail(const char* format, const char* detail)
{
    printf("error: ");
    printf(format, detail);
    printf("\n");
    fflush(stdout);
    TerminateProcess(program.hProcess, 3);
    exit(2);
}

bool IsOwnWindow(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == program.dwProcessId;
}

std::string WindowText(HWND window)
{
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

void NeedMainWindow()
{
    if (!mainWindow || !IsWindow(mainWindow)) Fail("no main window (use wait first)");
}

void Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SendNotifyMessageA(window, message, wParam, lParam);
    DWORD_PTR result;
    if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, TimeoutMs, &result) && IsWindow(window))
        Fail("the program does not answer");
}

RemoteBuffer::RemoteBuffer(SIZE_T size)
    : address(VirtualAllocEx(program.hProcess, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))
{
    if (!address) Fail("cannot allocate memory in the program");
}

RemoteBuffer::~RemoteBuffer() { VirtualFreeEx(program.hProcess, address, 0, MEM_RELEASE); }

DWORD_PTR AskProbe(UINT question, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(Probe(), question, wParam, lParam, SMTO_NORMAL, TimeoutMs, &answer))
        Fail("the probe does not answer");
    return answer;
}

// A marker posted last is seen by the probe when it leaves the queue.
void FlushPosted()
{
    LONG_PTR before = static_cast<LONG_PTR>(AskProbe(UI_PROBE_COUNT_MARKERS, reinterpret_cast<WPARAM>(mainWindow), 0));
    if (before < 0) Fail("cannot watch the program's queue");
    PostMessageA(mainWindow, UI_PROBE_MARKER, 0, 0);
    WaitFor("the posted messages to be handled", [&] {
        return static_cast<LONG_PTR>(AskProbe(UI_PROBE_COUNT_MARKERS, reinterpret_cast<WPARAM>(mainWindow), 0)) > before;
    });
    Deliver(mainWindow, WM_NULL, 0, 0);
}

}  // namespace ui_driver
