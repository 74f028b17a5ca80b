/*
 * Delivers UTF-8 text to the standard handle the run was given or else to the parent's console,
 * attached at most once per process, and turns system error codes into one-line text.
 */
#include "app/console_output.h"

#include <windows.h>

#include "platform/owned.h"

namespace {

bool Usable(HANDLE handle)
{
    // A handle whose file type is unknown counts as absent, so the write falls back to the
    // parent's console.
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The parent's console, attached on first need; null when it has none
// (a scheduled task, Explorer).
HANDLE ParentConsole()
{
    static bool tried;
    static HANDLE console;
    if (!tried) {
        tried = true;
        if (AttachConsole(ATTACH_PARENT_PROCESS))
            console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (console == INVALID_HANDLE_VALUE) console = nullptr;
    }
    return console;
}

}  // namespace

std::string SystemErrorText(unsigned long error)
{
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const LocalBuffer<wchar_t> owned(text);
    std::wstring message = length && text ? std::wstring(text, length) : std::wstring();
    for (wchar_t& c : message)
        if (c == L'\r' || c == L'\n') c = L' ';
    while (!message.empty() && (message.back() == L' ' || message.back() == L'.')) message.pop_back();
    return message.empty() ? "error " + std::to_string(error) : Utf8FromWide(message);
}

bool WriteConsoleText(ConsoleStream stream, const std::string& text)
{
    std::string crlf;
    for (char c : text) {
        // A bare \n becomes \r\n: "a\nb" is written as "a\r\nb".
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    HANDLE handle = GetStdHandle(stream == ConsoleStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (!Usable(handle)) handle = ParentConsole();
    if (!handle) return false;
    DWORD mode = 0, written = 0;
    // A console gets UTF-16, shown whatever its code page; a file or pipe gets the UTF-8 bytes and
    // succeeds only if all were written.
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = WideFromUtf8(crlf);
        return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
    }
    return WriteFile(handle, crlf.data(), static_cast<DWORD>(crlf.size()), &written, nullptr) && written == crlf.size();
}
