#include "report/win/read_document.h"

#include "report/saved_document.h"

bool ReadDocumentFileW(const std::wstring& path, std::string& bytes, DWORD& error, bool& tooLarge)
{
    bytes.clear();
    error = 0;
    tooLarge = false;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    LARGE_INTEGER size{};
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
        uint64_t(size.QuadPart) > SavedDocumentMaxBytes) {
        tooLarge = true;
        CloseHandle(file);
        return false;
    }
    char chunk[65536];
    DWORD got = 0;
    bool ok = true;
    while (ok) {
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
            error = GetLastError();
            ok = error == ERROR_BROKEN_PIPE;  // a pipe's writer closed: its end
            break;
        }
        if (got == 0) break;
        bytes.append(chunk, got);
        if (bytes.size() > SavedDocumentMaxBytes) tooLarge = true, ok = false;
    }
    CloseHandle(file);
    return ok;
}
