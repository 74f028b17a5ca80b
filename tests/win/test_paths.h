// Unix paths handed to a test program under Wine, as its Z: drive sees them.
#pragma once
#include <string>

inline std::string WindowsPath(const char* unixPath)
{
    std::string path = std::string("Z:") + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}
