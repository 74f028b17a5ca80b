#include "report/win/replace_file.h"

#include <cwchar>

#include "catalogue/hex.h"
#include "lang/program_path.h"
#include "platform/owned.h"

namespace {

// The full path, in the long form when it is too long for the plain one.
std::wstring ExtendedPath(const std::wstring& path)
{
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    full.resize(size);
    return LongFormPath(full);
}

// The error of a call that failed; a failure is one even when the system
// left no code for it.
DWORD FailureCode()
{
    DWORD error = GetLastError();
    return error ? error : ERROR_GEN_FAILURE;
}

// Lower-case hex digits, as few as the value needs ("%x"): through the one
// hex formatter, which spares the wide printf family's 10 KB.
std::wstring HexWide(uint32_t value)
{
    char digits[9];
    const size_t length = FormatHex(value, 1, digits);
    return std::wstring(digits, digits + length);
}

bool Fail(ReplaceFileFailure* failure, const char* step, DWORD error)
{
    if (failure) {
        failure->step = step;
        failure->error = error;
    }
    return false;
}

// A replace that failed because another program has the target open without
// letting it be deleted (a reader such as windows_exporter's textfile
// collector, which holds each file while it reads it): both files keep their
// names and the replace can simply be tried again.
bool HeldByAnother(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// Writes all of bytes, in pieces a single WriteFile can take; 0 or the error.
DWORD WriteAll(HANDLE file, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        DWORD chunk = bytes.size() - done > 1u << 20 ? 1u << 20 : static_cast<DWORD>(bytes.size() - done);
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) return FailureCode();
        if (written == 0) return ERROR_WRITE_FAULT;
        done += written;
    }
    return 0;
}

}  // namespace

bool ReplaceFileWhole(const std::wstring& path, const std::string& bytes, ReplaceFileFailure* failure)
{
    const std::wstring target = ExtendedPath(path);
    // A read-only file is not to be replaced; Windows refuses the move,
    // some file systems (and Wine) would not.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) return Fail(failure, "replace", ERROR_ACCESS_DENIED);
    // Nor is a folder: ReplaceFileW would move it aside for the file (Wine does).
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return Fail(failure, "replace", ERROR_DIRECTORY);
    const size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);

    // The new file starts with the attributes the user gave the old one
    // (hidden, for one): ReplaceFileW keeps them on Windows, and this keeps
    // them where it does not (Wine).
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD newAttributes = exists && (attributes & kept) ? attributes & kept : FILE_ATTRIBUTE_NORMAL;
    // A short name of its own beside the target, so that a target name at the
    // file system's length limit still leaves room for it.
    static unsigned attempt;
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 100 && file == INVALID_HANDLE_VALUE; ++tries) {
        temp = folder + L"~halvane-" + HexWide(GetCurrentProcessId()) + L"-" + HexWide(++attempt) + L".tmp";
        file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, newAttributes, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) return Fail(failure, "create", FailureCode());

    const char* step = "write";
    DWORD error = WriteAll(file, bytes);
    if (!error && !FlushFileBuffers(file)) error = FailureCode();
    if (!CloseHandle(file) && !error) error = FailureCode();
    if (!error) {
        step = "replace";
        // An existing file is replaced in place, keeping its attributes,
        // security descriptor and alternate streams. The old file passes
        // through a backup name: without one a failed rename of the new file
        // would leave no file at the target's name, with one it can be put
        // back. A file that is not there (or went away meanwhile) is a move.
        const std::wstring backup = temp.substr(0, temp.size() - 4) + L".old";
        bool replaced = false;
        for (int wait = 0; exists; ++wait) {
            replaced = ReplaceFileW(target.c_str(), temp.c_str(), backup.c_str(), 0, nullptr, nullptr);
            if (replaced) {
                error = 0;
                break;
            }
            error = FailureCode();
            if (!HeldByAnother(error)) break;
            if (wait == kReplaceWaits) {
                if (failure) failure->held = true;
                break;
            }
            Sleep(kReplaceWaitMs);
        }
        if (replaced) DeleteFileW(backup.c_str());
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) MoveFileExW(backup.c_str(), target.c_str(), 0);
        if (!replaced && (!exists || error == ERROR_FILE_NOT_FOUND)) {
            error = 0;
            if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                error = FailureCode();
        }
    }
    if (!error) return true;
    DeleteFileW(temp.c_str());
    return Fail(failure, step, error);
}

bool WriteOutputFile(const std::wstring& path, const std::string& bytes, OutputTarget& target,
                     ReplaceFileFailure* failure)
{
    const std::wstring full = ExtendedPath(path);
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        target = OutputTarget::Folder;
        return Fail(failure, "replace", ERROR_DIRECTORY);
    }
    // Opening an existing file for writing changes nothing in it; what cannot
    // be opened is left to the replace, which says why it fails.
    HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
        target = OutputTarget::Device;
        const DWORD error = WriteAll(file, bytes);
        CloseHandle(file);
        return error ? Fail(failure, "write", error) : true;
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    target = OutputTarget::File;
    return ReplaceFileWhole(path, bytes, failure);
}

bool IsSameFile(const std::wstring& a, const std::wstring& b)
{
    BY_HANDLE_FILE_INFORMATION info[2]{};
    const std::wstring* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        // No access asked for, every kind of sharing allowed: looking never
        // stands in another program's way, and a folder opens too.
        HANDLE file = CreateFileW(ExtendedPath(*paths[i]).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const Owned<HANDLE, CloseHandle> owned(file);
        if (!GetFileInformationByHandle(file, &info[i])) return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}
