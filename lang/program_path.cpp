#include "lang/program_path.h"

namespace {

// The longest path the wide calls take, in characters with the terminator.
constexpr DWORD LongestPath = 32768;

}  // namespace

std::wstring ReadWholePath(const std::function<DWORD(wchar_t*, DWORD)>& read)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = read(&buffer[0], size);
        if (length == 0) return {};
        // An answer that fills the buffer may have been cut (and, on older
        // systems, left without its terminator).
        if (length < size) {
            buffer.resize(length);
            return buffer;
        }
        if (size >= LongestPath) return {};
        buffer.assign(size * 2 < LongestPath ? size * 2 : LongestPath, L'\0');
    }
}

std::wstring ModulePath(HMODULE module)
{
    return ReadWholePath([module](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(module, buffer, size); });
}

std::wstring FolderOfPath(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash == 0) return {};
    return path.substr(0, slash);
}

std::wstring ProgramFolder()
{
    return FolderOfPath(ModulePath(nullptr));
}

std::wstring LongFormPath(const std::wstring& path)
{
    if (path.size() < MAX_PATH - 12 || path.compare(0, 4, L"\\\\?\\") == 0) return path;
    if (path.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}
