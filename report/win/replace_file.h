// A file replaced in one step or not at all: the bytes go to a new file in
// the target's folder, which is flushed, closed and only then takes the
// target's place (ReplaceFileW for an existing target, so that what the user
// gave that file stays: attributes, security descriptor, streams). Any
// failure removes the new file and leaves the target as it was, byte for
// byte. A read-only target is refused.
#pragma once
#include <windows.h>

#include <string>

// path: absolute or relative, of any length. On failure returns false with
// the failing step ("create", "write", "replace") and the system's error code.
//
// A target another program holds open without delete sharing (a reader in the
// middle of the file) cannot be replaced until it lets go: the replace is
// tried again every kReplaceWaitMs for kReplaceWaits times, so for up to 5 s,
// and then fails with held set; the target is left as it was meanwhile and
// afterwards, and the new file is removed.
constexpr int kReplaceWaitMs = 100;
constexpr int kReplaceWaits = 50;
struct ReplaceFileFailure {
    const char* step = nullptr;
    DWORD error = 0;
    bool held = false;  // another program kept the target open the whole time
};
bool ReplaceFileWhole(const std::wstring& path, const std::string& bytes, ReplaceFileFailure* failure = nullptr);

// Writes a command line's output to what path names, taken as a shell's
// redirection takes it: a folder is refused (target Folder, nothing
// written), a device or pipe (NUL, COM1, \\.\pipe\NAME, a FIFO under Wine)
// is written directly through one open (a second open could meet another
// reader or none), and anything else is a file replaced whole as above.
// Replacing a device would fail, or under Wine put a file in its place. On a
// device the failing step is "write".
enum class OutputTarget { File, Folder, Device };
bool WriteOutputFile(const std::wstring& path, const std::string& bytes, OutputTarget& target,
                     ReplaceFileFailure* failure = nullptr);

// Whether a and b name the same file (links and other names for it
// included): the volume's serial number and the file's index, as the system
// gives them for an open file. False when either cannot be opened: a file
// that is not there yet is no other file.
bool IsSameFile(const std::wstring& a, const std::wstring& b);
