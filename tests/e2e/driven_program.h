// The program under test as the UI driver holds it: its process, its main
// window, the waits that give up when it ends or hangs, and the probe loaded
// into it.
#pragma once

#include <windows.h>

#include <string>

namespace ui_driver {

extern PROCESS_INFORMATION program;
extern HWND mainWindow;
// 60 seconds per wait, times HALVANE_TEST_TIME_FACTOR when set.
extern const DWORD TimeoutMs;

// Prints "error: ..." (format with one %s for detail), terminates the
// program and ends the driver with exit code 2.
[[noreturn]] void Fail(const char* format, const char* detail = "");

bool IsOwnWindow(HWND window);
std::string WindowText(HWND window);
void NeedMainWindow();

// Polls every pollMs until condition holds or the program ends. An ending
// program can itself be what makes the condition hold (its last box closes
// as it exits), so the condition is asked once more before that counts as a
// failure.
template <typename Condition>
void WaitFor(const char* what, Condition condition, DWORD pollMs = 20)
{
    DWORD start = GetTickCount();
    while (!condition()) {
        if (WaitForSingleObject(program.hProcess, 0) == WAIT_OBJECT_0) {
            if (condition()) return;
            Fail("the program ended while waiting for %s", what);
        }
        if (GetTickCount() - start > TimeoutMs) Fail("timed out waiting for %s", what);
        Sleep(pollMs);
    }
}

// Delivers a message as a sent message without blocking on it, then waits
// until the program has handled it or entered a modal loop that answers
// sent messages (a box opened by the command).
void Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Returns once the program has taken everything posted to it so far.
void FlushPosted();

// Memory in the program's process for messages that carry pointers, which
// must be valid there.
struct RemoteBuffer {
    void* address;
    explicit RemoteBuffer(SIZE_T size);
    ~RemoteBuffer();
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
};

// Asks the probe library in the program (loaded on first use) one of the
// UI_PROBE_* questions.
DWORD_PTR AskProbe(UINT question, WPARAM wParam, LPARAM lParam);

}  // namespace ui_driver
