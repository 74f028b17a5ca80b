// The save and print commands of the program against hooked dialogs, message
// boxes, file and printer calls: the exact dialog records, the font, the
// messages with their icons, the old report kept through every failed save,
// and the calls the printout makes, page by page.
#include <gtest/gtest.h>

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "catalogue/device_registry.h"
#include "discovery/hardware_id.h"
#include "halvane_version.h"
#include "lang/language_manager.h"
#include "lang/texts/text_ids.h"
#include "report/win/print_report.h"
#include "report/win/save_text_report.h"
#include "tests/win/iat_hook.h"
#include "tests/win/test_paths.h"
#include "tests/common/id_lists.h"

namespace {

const HWND Owner = reinterpret_cast<HWND>(0x1234);

// What the hooked calls saw, in order.
std::vector<std::string> events;
struct Box {
    HWND owner;
    std::string text, caption;
    UINT type;
};
std::vector<Box> boxes;
OPENFILENAMEA saveRecord;
std::string saveFilter;
int saveCalls;
BOOL saveAnswer;
std::string chosenPath;
PRINTDLGA printRecord;
int printCalls;
BOOL printAnswer;
DWORD extendedError;
HDC printerDc;
HGLOBAL devMode, devNames;
int vertres, dpiX, dpiY;
HFONT createdFont;
std::vector<int> fontArguments;
std::string fontFace = "unset";

// The step of a save that the system refuses, if any.
// Replace: ReplaceFileW refuses with both files under their own names;
// ReplaceAside: it has moved the old file to the backup name, then fails.
enum class SaveStep { None, Create, Write, ShortWrite, Flush, Close, Move, Replace, ReplaceAside };
SaveStep failingStep = SaveStep::None;
DWORD moveFlags;
std::wstring movedFrom;  // the temporary file the last save moved or replaced into place
int moves, replaces;
std::wstring replacedName, backupName;  // of the last ReplaceFileW

void Event(const std::string& text)
{
    events.push_back(text);
}

int WINAPI FakeMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    boxes.push_back({owner, text ? text : "(none)", caption ? caption : "(none)", type});
    return IDOK;
}

BOOL WINAPI FakeGetSaveFileName(OPENFILENAMEA* dialog)
{
    ++saveCalls;
    saveRecord = *dialog;
    // Pairs of strings up to the empty one: through the two NULs at the end.
    size_t length = 0;
    while (dialog->lpstrFilter && (dialog->lpstrFilter[length] || dialog->lpstrFilter[length + 1])) ++length;
    saveFilter.assign(dialog->lpstrFilter ? dialog->lpstrFilter : "", dialog->lpstrFilter ? length + 2 : 0);
    if (saveAnswer) snprintf(dialog->lpstrFile, dialog->nMaxFile, "%s", chosenPath.c_str());
    return saveAnswer;
}

BOOL WINAPI FakePrintDlg(PRINTDLGA* dialog)
{
    ++printCalls;
    printRecord = *dialog;
    if (!printAnswer) return FALSE;
    dialog->hDC = printerDc;
    dialog->hDevMode = devMode;
    dialog->hDevNames = devNames;
    return TRUE;
}

DWORD WINAPI FakeCommDlgExtendedError()
{
    return extendedError;
}

decltype(&CreateFontA) realCreateFont;
HFONT WINAPI FakeCreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                            DWORD underline, DWORD strikeOut, DWORD charset, DWORD precision, DWORD clipPrecision,
                            DWORD quality, DWORD pitchAndFamily, LPCSTR face)
{
    fontArguments = {height, width, escapement, orientation, weight, int(italic), int(underline), int(strikeOut),
                     int(charset), int(precision), int(clipPrecision), int(quality), int(pitchAndFamily)};
    fontFace = face ? face : "null";
    createdFont = realCreateFont(height, width, escapement, orientation, weight, italic, underline, strikeOut, charset,
                                 precision, clipPrecision, quality, pitchAndFamily, face);
    return createdFont;
}

std::string Handle(HGDIOBJ object)
{
    return object == printerDc ? "printer" : object == createdFont ? "font" : "other";
}

decltype(&SelectObject) realSelectObject;
HGDIOBJ WINAPI FakeSelectObject(HDC dc, HGDIOBJ object)
{
    Event("SelectObject " + Handle(dc) + " " + Handle(object));
    return realSelectObject(dc, object);
}

decltype(&GetDeviceCaps) realGetDeviceCaps;
int WINAPI FakeGetDeviceCaps(HDC dc, int index)
{
    if (dc != printerDc) return realGetDeviceCaps(dc, index);
    return index == VERTRES ? vertres : index == LOGPIXELSX ? dpiX : index == LOGPIXELSY ? dpiY : realGetDeviceCaps(dc, index);
}

int WINAPI FakeSetMapMode(HDC dc, int mode)
{
    Event("SetMapMode " + Handle(dc) + (mode == MM_ANISOTROPIC ? " anisotropic" : " " + std::to_string(mode)));
    return MM_TEXT;
}

BOOL WINAPI FakeSetWindowExtEx(HDC dc, int x, int y, SIZE*)
{
    Event("SetWindowExtEx " + Handle(dc) + " " + std::to_string(x) + " " + std::to_string(y));
    return TRUE;
}

BOOL WINAPI FakeSetViewportExtEx(HDC dc, int x, int y, SIZE*)
{
    Event("SetViewportExtEx " + Handle(dc) + " " + std::to_string(x) + " " + std::to_string(y));
    return TRUE;
}

int WINAPI FakeStartDoc(HDC dc, const DOCINFOA* document)
{
    bool onlyName = document->cbSize == sizeof(DOCINFOA) && !document->lpszOutput && !document->lpszDatatype &&
                    document->fwType == 0;
    Event("StartDoc " + Handle(dc) + " " + document->lpszDocName + (onlyName ? "" : " (more fields set)"));
    return 1;
}

int WINAPI FakeStartPage(HDC dc)
{
    Event("StartPage " + Handle(dc));
    return 1;
}

int WINAPI FakeEndPage(HDC dc)
{
    Event("EndPage " + Handle(dc));
    return 1;
}

int WINAPI FakeEndDoc(HDC dc)
{
    Event("EndDoc " + Handle(dc));
    return 1;
}

BOOL WINAPI FakeTextOut(HDC dc, int x, int y, LPCSTR text, int length)
{
    Event(Handle(dc) + " " + std::to_string(x) + " " + std::to_string(y) + " " + std::string(text, length));
    return TRUE;
}

decltype(&DeleteDC) realDeleteDC;
BOOL WINAPI FakeDeleteDC(HDC dc)
{
    Event("DeleteDC " + Handle(dc));
    return realDeleteDC(dc);
}

decltype(&DeleteObject) realDeleteObject;
BOOL WINAPI FakeDeleteObject(HGDIOBJ object)
{
    Event("DeleteObject " + Handle(object));
    return realDeleteObject(object);
}

decltype(&GlobalFree) realGlobalFree;
HGLOBAL WINAPI FakeGlobalFree(HGLOBAL memory)
{
    Event(std::string("GlobalFree ") + (memory == devMode ? "devmode" : memory == devNames ? "devnames" : "other"));
    return realGlobalFree(memory);
}

decltype(&CreateFileW) realCreateFile;
HANDLE WINAPI FakeCreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD creation,
                             DWORD flags, HANDLE templateFile)
{
    if (failingStep == SaveStep::Create) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return realCreateFile(name, access, share, security, creation, flags, templateFile);
}

decltype(&WriteFile) realWriteFile;
BOOL WINAPI FakeWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (failingStep == SaveStep::ShortWrite) {
        *written = 0;
        return TRUE;
    }
    if (failingStep == SaveStep::Write) {
        // Half the bytes reach the disk before it is full.
        realWriteFile(file, data, size / 2, written, overlapped);
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return realWriteFile(file, data, size, written, overlapped);
}

decltype(&FlushFileBuffers) realFlushFileBuffers;
BOOL WINAPI FakeFlushFileBuffers(HANDLE file)
{
    if (failingStep == SaveStep::Flush) {
        SetLastError(ERROR_SUCCESS);  // a failure without a code is a failure all the same
        return FALSE;
    }
    return realFlushFileBuffers(file);
}

decltype(&CloseHandle) realCloseHandle;
BOOL WINAPI FakeCloseHandle(HANDLE handle)
{
    BOOL closed = realCloseHandle(handle);  // closed either way: only the answer is a failure
    if (failingStep != SaveStep::Close) return closed;
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}

decltype(&MoveFileExW) realMoveFileEx;
BOOL WINAPI FakeMoveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    ++moves;
    moveFlags = flags;
    movedFrom = from;
    if (failingStep == SaveStep::Move) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return realMoveFileEx(from, to, flags);
}

decltype(&ReplaceFileW) realReplaceFile;
BOOL WINAPI FakeReplaceFile(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
                            LPVOID reserved)
{
    ++replaces;
    replacedName = replaced;
    movedFrom = replacement;
    backupName = backup ? backup : L"(none)";
    if (failingStep == SaveStep::Replace) {
        SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
        return FALSE;
    }
    if (failingStep == SaveStep::ReplaceAside) {
        realMoveFileEx(replaced, backup, 0);
        SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
        return FALSE;
    }
    return realReplaceFile(replaced, replacement, backup, flags, exclude, reserved);
}

template <typename Function>
Function Hook(const char* dll, const char* name, Function replacement)
{
    void* real = HookImport(dll, name, reinterpret_cast<void*>(replacement));
    if (!real) ADD_FAILURE() << "the test program does not import " << name;
    return reinterpret_cast<Function>(real);
}

// What the program hands the commands: the texts of its language library,
// the registries and fingerprints each case fills, the process environment.
HINSTANCE instance;
char title[128];
CLanguageManager* language;
DeviceRegistry* pciRegistry;
DeviceRegistry* usbRegistry;
ScanFingerprints fingerprints;

const char* Text(int id)
{
    return language->GetString(id);
}

ReportSources Sources()
{
    ReportSources sources;
    sources.appTitle = title;
    sources.registries[DeviceKind::Pci] = pciRegistry;
    sources.registries[DeviceKind::Usb] = usbRegistry;
    sources.fingerprints = &fingerprints;
    sources.text = Text;
    sources.environment = ProcessEnvironment;
    return sources;
}

void Save()
{
    SaveTextReport(Owner, instance, APP_PRODUCT_NAME, Sources());
}

void Print()
{
    PrintReport(Owner, APP_PRODUCT_NAME, Sources());
}

class ReportCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Hook("user32.dll", "MessageBoxA", &FakeMessageBox);
        Hook("comdlg32.dll", "GetSaveFileNameA", &FakeGetSaveFileName);
        Hook("comdlg32.dll", "PrintDlgA", &FakePrintDlg);
        Hook("comdlg32.dll", "CommDlgExtendedError", &FakeCommDlgExtendedError);
        realCreateFont = Hook("gdi32.dll", "CreateFontA", &FakeCreateFont);
        realSelectObject = Hook("gdi32.dll", "SelectObject", &FakeSelectObject);
        realGetDeviceCaps = Hook("gdi32.dll", "GetDeviceCaps", &FakeGetDeviceCaps);
        Hook("gdi32.dll", "SetMapMode", &FakeSetMapMode);
        Hook("gdi32.dll", "SetWindowExtEx", &FakeSetWindowExtEx);
        Hook("gdi32.dll", "SetViewportExtEx", &FakeSetViewportExtEx);
        Hook("gdi32.dll", "StartDocA", &FakeStartDoc);
        Hook("gdi32.dll", "StartPage", &FakeStartPage);
        Hook("gdi32.dll", "EndPage", &FakeEndPage);
        Hook("gdi32.dll", "EndDoc", &FakeEndDoc);
        Hook("gdi32.dll", "TextOutA", &FakeTextOut);
        realDeleteDC = Hook("gdi32.dll", "DeleteDC", &FakeDeleteDC);
        realDeleteObject = Hook("gdi32.dll", "DeleteObject", &FakeDeleteObject);
        realGlobalFree = Hook("kernel32.dll", "GlobalFree", &FakeGlobalFree);
        realCreateFile = Hook("kernel32.dll", "CreateFileW", &FakeCreateFile);
        realWriteFile = Hook("kernel32.dll", "WriteFile", &FakeWriteFile);
        realFlushFileBuffers = Hook("kernel32.dll", "FlushFileBuffers", &FakeFlushFileBuffers);
        realCloseHandle = Hook("kernel32.dll", "CloseHandle", &FakeCloseHandle);
        realMoveFileEx = Hook("kernel32.dll", "MoveFileExW", &FakeMoveFileEx);
        realReplaceFile = Hook("kernel32.dll", "ReplaceFileW", &FakeReplaceFile);
        instance = GetModuleHandleA(nullptr);
        snprintf(title, sizeof title, "%s v%s", APP_PRODUCT_NAME, APP_VERSION_TEXT);
        language = new CLanguageManager(WideWindowsPath(HALVANE_TEST_DIST_DIR), L"lang");
        ASSERT_TRUE(language->IsLoaded());
        for (const char* setting : {"COMPUTERNAME=PRINTBOX", "SYSTEMDRIVE=C:", "SYSTEMROOT=C:\\windows",
                                    "NUMBER_OF_PROCESSORS=8", "PROCESSOR_ARCHITECTURE=AMD64",
                                    "PROCESSOR_IDENTIFIER=Family 6"})
            _putenv(setting);
    }

    void SetUp() override
    {
        pciRegistry = new DeviceRegistry(DeviceKind::Pci);
        usbRegistry = new DeviceRegistry(DeviceKind::Usb);
        fingerprints = {};
        events.clear();
        boxes.clear();
        saveCalls = printCalls = 0;
        saveAnswer = printAnswer = FALSE;
        extendedError = 0;
        vertres = 1000;
        dpiX = dpiY = 600;
        createdFont = nullptr;
        printerDc = CreateCompatibleDC(nullptr);
        devMode = GlobalAlloc(GMEM_MOVEABLE, 16);
        devNames = GlobalAlloc(GMEM_MOVEABLE, 16);
    }

    void TearDown() override
    {
        pciRegistry->Clear();
        usbRegistry->Clear();
        delete pciRegistry;
        delete usbRegistry;
    }

    // One PCI vendor with two devices, PCI fingerprint 0xa7, machine 255.
    void AddPciVendorWithTwoDevices()
    {
        RecordDevice(DeviceKind::Pci, "pci\\ven_8086&dev_1237", true, *pciRegistry, fingerprints);
        RecordDevice(DeviceKind::Pci, "pci\\ven_8086&dev_7000", true, *pciRegistry, fingerprints);
        fingerprints.pciFingerprint = 0xa7;
        fingerprints.machineFingerprint = 255;
    }

    void AddUsbDevice()
    {
        RecordDevice(DeviceKind::Usb, "usb\\vid_046d&pid_c077", true, *usbRegistry, fingerprints);
    }
};

void ExpectOneBox(int textId, UINT type)
{
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, Owner);
    EXPECT_EQ(boxes[0].text, Text(textId));
    EXPECT_EQ(boxes[0].caption, "Halvane");
    EXPECT_EQ(boxes[0].type, type);
}

TEST_F(ReportCommands, SaveWithNothingDetectedShowsTheMessageAndNoDialog)
{
    Save();
    EXPECT_EQ(saveCalls, 0);
    ExpectOneBox(IDS_NOTHING_DETECTED, MB_ICONINFORMATION);
}

TEST_F(ReportCommands, SaveDialogRecordAndSilentCancel)
{
    AddUsbDevice();  // USB alone is enough to save
    Save();
    ASSERT_EQ(saveCalls, 1);
    EXPECT_TRUE(boxes.empty()) << "a cancelled dialog shows nothing";
    const OPENFILENAMEA& r = saveRecord;
    EXPECT_EQ(r.lStructSize, sizeof(OPENFILENAMEA));
    EXPECT_EQ(r.hwndOwner, Owner);
    EXPECT_EQ(r.hInstance, instance);
    const char filter[] = "Normal Text file (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";
    EXPECT_EQ(saveFilter, std::string(filter, sizeof filter));
    EXPECT_EQ(r.lpstrCustomFilter, nullptr);
    EXPECT_EQ(r.nFilterIndex, 1u);
    EXPECT_EQ(r.nMaxFile, 520u);
    EXPECT_EQ(r.lpstrInitialDir, nullptr);
    ASSERT_NE(r.lpstrTitle, nullptr);
    EXPECT_STREQ(r.lpstrTitle, Text(IDS_SAVE_TITLE));
    EXPECT_STREQ(r.lpstrDefExt, "txt");
    EXPECT_EQ(r.Flags, 0x00A0880Au);
    EXPECT_EQ(r.lpstrFileTitle, nullptr);
    EXPECT_EQ(r.lpfnHook, nullptr);
    EXPECT_EQ(r.lpTemplateName, nullptr);
}

// A folder of its own for each save, so that a leftover file shows.
struct SaveFolder {
    std::string path;
    SaveFolder()
    {
        char base[MAX_PATH];
        GetTempPathA(sizeof base, base);
        path = std::string(base) + "halvane-save-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(++count);
        CreateDirectoryA(path.c_str(), nullptr);
    }
    ~SaveFolder()
    {
        for (const std::string& name : Names()) {
            SetFileAttributesA((path + "\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFileA((path + "\\" + name).c_str())) RemoveDirectoryA((path + "\\" + name).c_str());
        }
        RemoveDirectoryA(path.c_str());
    }
    std::string operator/(const char* name) const { return path + "\\" + name; }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            if (strcmp(found.cFileName, ".") && strcmp(found.cFileName, "..")) names.push_back(found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
        std::sort(names.begin(), names.end());
        return names;
    }
    static inline int count = 0;
};

std::string ReadFileBytes(const std::string& path)
{
    std::string bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return "(missing)";
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
    fclose(file);
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

TEST_F(ReportCommands, SaveReplacesTheOldReportInOneStep)
{
    AddPciVendorWithTwoDevices();
    SaveFolder folder;
    const std::string target = folder / "report.txt";
    WriteFileBytes(target, std::string(10000, 'x'));
    // What the user gave the old file stays: hidden, here.
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_HIDDEN));
    saveAnswer = TRUE;
    chosenPath = target;
    moves = replaces = 0;
    Save();
    ExpectOneBox(IDS_SAVED, MB_ICONINFORMATION | MB_TASKMODAL);
    const std::string bytes = ReadFileBytes(target);
    EXPECT_EQ(bytes.substr(0, 34), "\r\nHalvane v24.04 - Device report\r\n");
    const std::string end = std::string(70, '-') + " [ " + Text(IDS_REPORT_END) + " ]\r\n";
    ASSERT_GT(bytes.size(), end.size());
    EXPECT_EQ(bytes.substr(bytes.size() - end.size()), end) << "the old, longer content is gone completely";
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"report.txt"}) << "no new file nor backup left beside it";
    EXPECT_NE(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    // An existing file is replaced in place, never moved over.
    EXPECT_EQ(replaces, 1);
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(std::string(replacedName.begin(), replacedName.end()), target);
    // The temporary file: "~halvane-", the process id and a count in hex,
    // ".tmp"; the backup the same name with ".old".
    const size_t slash = movedFrom.find_last_of(L"\\/");
    const std::wstring temp = slash == std::wstring::npos ? movedFrom : movedFrom.substr(slash + 1);
    wchar_t prefix[32];
    std::swprintf(prefix, 32, L"~halvane-%lx-", GetCurrentProcessId());
    ASSERT_EQ(temp.compare(0, std::wcslen(prefix), prefix), 0) << std::string(temp.begin(), temp.end());
    const std::wstring count = temp.substr(std::wcslen(prefix));
    ASSERT_GT(count.size(), 4u);
    EXPECT_EQ(count.substr(count.size() - 4), L".tmp");
    EXPECT_EQ(count.find_first_not_of(L"0123456789abcdef"), count.size() - 4) << std::string(count.begin(), count.end());
    EXPECT_EQ(backupName, movedFrom.substr(0, movedFrom.size() - 4) + L".old");

    // A new name: the new file is moved into place, and is not hidden.
    boxes.clear();
    chosenPath = folder / "new.txt";
    moves = replaces = 0;
    Save();
    ExpectOneBox(IDS_SAVED, MB_ICONINFORMATION | MB_TASKMODAL);
    EXPECT_EQ(ReadFileBytes(chosenPath), bytes);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"new.txt", "report.txt"}));
    EXPECT_EQ(GetFileAttributesA(chosenPath.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(replaces, 0);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(moveFlags, DWORD(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    // The move that puts a new file in place fails: nothing is left.
    boxes.clear();
    chosenPath = folder / "refused.txt";
    failingStep = SaveStep::Move;
    Save();
    failingStep = SaveStep::None;
    ExpectOneBox(IDS_SAVE_FAILED, MB_ICONERROR | MB_TASKMODAL);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"new.txt", "report.txt"}));
}

TEST_F(ReportCommands, EverySaveFailureKeepsTheOldReportAndSaysSo)
{
    AddPciVendorWithTwoDevices();
    const std::string old = "old report, 41 bytes, must survive.....\r\n";
    struct Case {
        const char* what;
        SaveStep failing;
    };
    // Each step of the save refused by the system in turn.
    const Case cases[] = {
        {"the new file cannot be created", SaveStep::Create},
        {"a write fails (full disk)", SaveStep::Write},
        {"a write makes no progress", SaveStep::ShortWrite},
        {"the flush fails", SaveStep::Flush},
        {"the close fails", SaveStep::Close},
        {"the replace fails", SaveStep::Replace},
        {"the replace fails with the old file moved aside", SaveStep::ReplaceAside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveFolder folder;
        const std::string target = folder / "report.txt";
        WriteFileBytes(target, old);
        boxes.clear();
        saveAnswer = TRUE;
        chosenPath = target;
        failingStep = c.failing;
        Save();
        failingStep = SaveStep::None;
        ExpectOneBox(IDS_SAVE_FAILED, MB_ICONERROR | MB_TASKMODAL);
        EXPECT_EQ(ReadFileBytes(target), old);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"report.txt"}) << "the new file is removed";
    }
}

TEST_F(ReportCommands, SaveRefusedByTheFileSystem)
{
    AddPciVendorWithTwoDevices();
    SaveFolder folder;
    CreateDirectoryA((folder / "a folder").c_str(), nullptr);
    const std::string missing = folder / "no such folder\\report.txt";
    // No folder to write into; a folder cannot be replaced by a file.
    for (const std::string& path : {missing, folder / "a folder"}) {
        SCOPED_TRACE(path);
        boxes.clear();
        saveAnswer = TRUE;
        chosenPath = path;
        Save();
        ExpectOneBox(IDS_SAVE_FAILED, MB_ICONERROR | MB_TASKMODAL);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"a folder"});
        EXPECT_EQ(GetFileAttributesA((folder / "a folder").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
                  DWORD(FILE_ATTRIBUTE_DIRECTORY));
    }
}

TEST_F(ReportCommands, PrintNeedsAPciVendorGroup)
{
    AddUsbDevice();
    Print();
    EXPECT_EQ(printCalls, 0);
    ExpectOneBox(IDS_NOTHING_DETECTED, MB_ICONINFORMATION);
}

TEST_F(ReportCommands, PrintDialogRecordAndItsFailures)
{
    AddPciVendorWithTwoDevices();
    struct Case {
        DWORD error;
        size_t boxCount;
    };
    for (Case c : {Case{0, 0}, Case{PDERR_NODEFAULTPRN, 1}}) {
        SCOPED_TRACE(c.error);
        boxes.clear();
        extendedError = c.error;
        Print();
        EXPECT_EQ(boxes.size(), c.boxCount);
        if (c.boxCount) ExpectOneBox(IDS_PRINT_FAILED, MB_ICONERROR);
    }
    EXPECT_TRUE(events.empty()) << "nothing printed, nothing created: " << events.front();
    PRINTDLGA expected = {};
    expected.lStructSize = sizeof expected;
    expected.Flags = PD_RETURNDC;
    EXPECT_EQ(memcmp(&printRecord, &expected, sizeof expected), 0) << "size and PD_RETURNDC alone, all else zero";
}

TEST_F(ReportCommands, PrintedPagesFontAndReleases)
{
    AddPciVendorWithTwoDevices();
    printAnswer = TRUE;
    // Non-square dots: 1200 across, 300 down. 500 dots down are 1000 units
    // of the 600-dpi grid, so the page limit is 900 in the layout's units.
    dpiX = 1200;
    dpiY = 300;
    vertres = 500;
    Print();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(fontArguments, (std::vector<int>{85, 0, 0, 0, FW_DONTCARE, 0, 0, 0, DEFAULT_CHARSET, OUT_OUTLINE_PRECIS,
                                                CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0x31}));
    EXPECT_EQ(fontFace, "null");
    const std::string rule(70, '-');
    const std::vector<std::string> gridPage = {
        "StartPage printer",
        "SetMapMode printer anisotropic",
        "SetWindowExtEx printer 600 600",
        "SetViewportExtEx printer 1200 300",
        "SelectObject printer font",
    };
    std::vector<std::string> expected = {"StartDoc printer Halvane v24.04"};
    expected.insert(expected.end(), gridPage.begin(), gridPage.end());
    const std::vector<std::string> page1 = {
        "printer 100 100 Halvane v24.04",
        std::string("printer 2000 100 ") + Text(IDS_REPORT_SUBTITLE),
        "printer 100 350 " + rule + " [ " + Text(IDS_REPORT_SYSTEM) + " ]",
        "printer 100 450 [COMPUTERNAME] > PRINTBOX",
        "printer 100 550 [SYSTEMDRIVE] > C:",
        "printer 100 650 [SYSTEMROOT] > C:\\windows",
        "printer 100 750 [NUMBER_OF_PROCESSORS] > 8",
        "printer 100 850 [PROCESSOR_ARCHITECTURE] > AMD64",
        "EndPage printer",  // 950 lies below the limit
    };
    expected.insert(expected.end(), page1.begin(), page1.end());
    expected.insert(expected.end(), gridPage.begin(), gridPage.end());
    const std::vector<std::string> page2 = {
        "printer 100 100 [PROCESSOR_IDENTIFIER] > Family 6",
        "printer 100 300 " + rule + " PCI [0xa7]",  // after one empty row
        FillListedIds("printer 100 400 [0x8086] > {pci:8086}"),
        FillListedIds("printer 250 500 [0x1237] > {pci:8086:1237}"),
        FillListedIds("printer 250 600 [0x7000] > {pci:8086:7000}"),
        "printer 100 700 " + rule + " [ " + Text(IDS_REPORT_FINGERPRINT) + " ]",
        std::string("printer 100 800 ") + Text(IDS_MACHINE_FINGERPRINT) + ": ff",
        "printer 100 900 " + rule + " [ " + Text(IDS_REPORT_END) + " ]",  // on the limit: still this page
        "EndPage printer",
        "EndDoc printer",
        "DeleteDC printer",
        "DeleteObject font",
        "GlobalFree devmode",
        "GlobalFree devnames",
    };
    expected.insert(expected.end(), page2.begin(), page2.end());
    EXPECT_EQ(events, expected);
}

}  // namespace
