// A library that leaves a witness whenever its code runs: NAME.ran beside
// itself, NAME being its own file name. Copied under the name of a library
// that must never be loaded from the program's folder.
#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(instance, &path[0], static_cast<DWORD>(path.size()));
    path.resize(length);
    HANDLE witness = CreateFileW((path + L".ran").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (witness != INVALID_HANDLE_VALUE) CloseHandle(witness);
    return TRUE;
}
