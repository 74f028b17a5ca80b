// Unix paths handed to a test program under Wine, as its Z: drive sees them.
#pragma once
#include <windows.h>

#include <string>

inline std::string WindowsPath(const char* unixPath)
{
    std::string path = std::string("Z:") + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// The same, wide: the Unix path's bytes read as UTF-8.
inline std::wstring WideWindowsPath(const char* unixPath)
{
    const std::string path = WindowsPath(unixPath);
    std::wstring wide(path.size(), L'\0');
    wide.resize(static_cast<size_t>(
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), &wide[0], static_cast<int>(wide.size()))));
    return wide;
}
