// A saved document read whole, its size checked before any of it is read.
#pragma once
#include <windows.h>

#include <string>

// False with the failing step ("open", "read") and the system's error code,
// or with tooLarge set when the file is larger than a document of ours.
bool ReadDocumentFileW(const std::wstring& path, std::string& bytes, DWORD& error, bool& tooLarge);
