// A language library that also holds start-up code: the English texts and
// menu, and an entry point that leaves a file "started.txt" beside the
// library whenever it runs. The program must read the texts and never run
// the code.
#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(instance, &path[0], static_cast<DWORD>(path.size()));
    path.resize(length);
    path.erase(path.find_last_of(L'\\') + 1);
    HANDLE witness = CreateFileW((path + L"started.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (witness != INVALID_HANDLE_VALUE) CloseHandle(witness);
    return TRUE;
}
