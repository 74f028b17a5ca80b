// A file replaced in one step or not at all: the bytes go to a new file in
// the target's folder, which is flushed, closed and only then moved over
// the target. Any failure removes the new file and leaves the target as it
// was, byte for byte.
#pragma once
#include <windows.h>

#include <string>

// path: absolute or relative, of any length. On failure returns false with
// the failing step ("create", "write", "replace") and the system's error code.
struct ReplaceFileFailure {
    const char* step = nullptr;
    DWORD error = 0;
};
bool ReplaceFileWhole(const std::wstring& path, const std::string& bytes, ReplaceFileFailure* failure = nullptr);
