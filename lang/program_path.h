// Where the program lies: its own file's path, read whole however deep its
// folder and whatever characters the folder names hold.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

// Reads a path through a call shaped like GetModuleFileNameW (buffer, size in
// characters → characters written; the size itself or more when the path was
// cut), growing the buffer until the answer fits. Empty when the call fails
// or the path does not fit the longest path the system allows: a cut path
// names some other file or folder.
std::wstring ReadWholePath(const std::function<DWORD(wchar_t*, DWORD)>& read);

// The path of a loaded module (null: the program), whole or empty.
std::wstring ModulePath(HMODULE module);

// The folder part of a path, without its last backslash; empty when the path
// names no folder.
std::wstring FolderOfPath(const std::wstring& path);

// The folder the program was started from, whole or empty.
std::wstring ProgramFolder();

// A full path as the file calls take it however long: from MAX_PATH - 12
// characters on (room for a longer name made beside it, as a replacement's
// temporary file) with the "\\?\" prefix, "\\?\UNC\" for a share; a
// shorter one, or one already in that form, as it is.
std::wstring LongFormPath(const std::wstring& path);
