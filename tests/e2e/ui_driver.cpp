// UI driver for the end-to-end tests: starts the program, finds its main
// window and serves a script, one command a line, printing what it reads.
// Run without arguments it prints its usage and every command (from the
// table at the end of this file).
//
// Each command is echoed as "> COMMAND" before what it prints, so the output
// is a transcript; blank lines and lines starting with # are skipped. An
// error prints "error: ..." and ends the driver with exit code 2 (the
// program is then terminated). Every wait gives up after 60 seconds (times
// HALVANE_TEST_TIME_FACTOR when set), generous for a busy machine: a wait
// ends as soon as its condition holds.
#include <windows.h>
#include <dbt.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "tests/e2e/dialog_answers.h"
#include "tests/e2e/driven_program.h"
#include "tests/e2e/layout_check.h"
#include "tests/e2e/tree_reader.h"
#include "tests/e2e/ui_probe.h"
#include "tests/e2e/window_finder.h"

using namespace ui_driver;

namespace {

// Control ID of the tree, which is also how the main dialog is told apart from the program's other
// windows.
const int TreeId = 1018;

// What follows a command's name: the text, and the text read as a number
// (0 when it is none).
struct Argument {
    // Everything after the command name, at most 511 characters; empty when the line has only the
    // name.
    const char* text;
    // Parsed by strtol with base 0, so "0x10" and "16" give the same number, and "on" gives 0.
    int number;
};

// The main window is up and shows its base title (no scan running).
bool MainWindowUp()
{
    // Updates the global mainWindow on every poll, even when the window is not ready yet. A title
    // containing ": " counts as busy.
    mainWindow = FindProgramWindow(TreeId);
    return mainWindow && IsWindowVisible(mainWindow) && WindowText(mainWindow).find(": ") == std::string::npos;
}

void WaitForMainWindow(const Argument&) { WaitFor("the main window", MainWindowUp); }

// For the start-up benchmark: polled every millisecond, and the count is
// asked of the program's UI thread, so it holds only once that thread takes
// messages again.
void WaitUntilPopulated(const Argument& argument)
{
    // The third argument makes WaitFor poll every millisecond. SendMessageTimeoutA with TimeoutMs
    // makes a poll fail, rather than block, while the UI thread is busy. The count must equal N
    // exactly.
    WaitFor("the tree to be populated", [&] {
        DWORD_PTR count = 0;
        return MainWindowUp() &&
               SendMessageTimeoutA(GetDlgItem(mainWindow, TreeId), TVM_GETCOUNT, 0, 0, SMTO_NORMAL, TimeoutMs, &count) &&
               count == static_cast<DWORD_PTR>(argument.number);
    }, 1);
}

void PrintTitle(const Argument&)
{
    NeedMainWindow();
    printf("title: %s\n", WindowText(mainWindow).c_str());
}

void PrintTitles(const Argument&)
{
    NeedMainWindow();
    // Only the first titles command asks the probe to start recording; later calls just collect
    // what was recorded since.
    static bool watching;
    if (!watching && !AskProbe(UI_PROBE_WATCH_TEXTS, reinterpret_cast<WPARAM>(mainWindow), 0))
        Fail("cannot watch the window title");
    watching = true;
    // The probe answers with an address inside the program's process, so the recorded texts are
    // copied out with ReadProcessMemory.
    auto address = reinterpret_cast<const void*>(AskProbe(UI_PROBE_TAKE_TEXTS, 0, 0));
    static char texts[UI_PROBE_TEXTS_SIZE];
    if (!ReadProcessMemory(program.hProcess, address, texts, sizeof texts, nullptr)) Fail("cannot read the recorded titles");
    // Ends the text even if the record filled the whole buffer.
    texts[sizeof texts - 1] = '\0';
    // strtok skips empty lines, so consecutive newlines yield no blank "titles:" line.
    for (char* line = strtok(texts, "\n"); line; line = strtok(nullptr, "\n")) printf("titles: %s\n", line);
}

void PrintControlText(const Argument& argument)
{
    NeedMainWindow();
    printf("text %d: %s\n", argument.number, WindowText(GetDlgItem(mainWindow, argument.number)).c_str());
}

void PrintMenuState(const Argument& argument)
{
    NeedMainWindow();
    // The probe answers with the menu item's state flags, or UI_PROBE_MISSING when there is no
    // such item.
    DWORD_PTR state = AskProbe(UI_PROBE_MENU_STATE, reinterpret_cast<WPARAM>(mainWindow), argument.number);
    // Missing is checked before the flag bits, and grayed before disabled, so an item with both
    // bits set prints "grayed".
    const char* name = state == UI_PROBE_MISSING ? "missing"
                     : (state & MF_GRAYED)        ? "grayed"
                     : (state & MF_DISABLED)      ? "disabled"
                                                  : "enabled";
    printf("menu %d: %s\n", argument.number, name);
}

void SendCommand(const Argument& argument)
{
    NeedMainWindow();
    // A high word of 0 is the notification code a menu selection carries.
    Deliver(mainWindow, WM_COMMAND, MAKEWPARAM(argument.number, 0), 0);
}

void PressKey(const Argument& argument)
{
    NeedMainWindow();
    const char* name = argument.text;
    // Key names are compared without regard to case; only enter and escape map to a key.
    WPARAM key = _stricmp(name, "enter") == 0 ? VK_RETURN : _stricmp(name, "escape") == 0 ? VK_ESCAPE : 0;
    if (!key) Fail("unknown key %s", name);
    HWND tree = GetDlgItem(mainWindow, TreeId);
    // The dialog manager turns these into IDOK and IDCANCEL commands.
    PostMessageA(tree, WM_KEYDOWN, key, 1);
    // The key-up lParam has repeat count 1 and the previous-state and transition bits set, as a
    // real release carries.
    PostMessageA(tree, WM_KEYUP, key, 0xC0000001);
    FlushPosted();
}

void SendDeviceChange(const Argument& argument)
{
    NeedMainWindow();
    // With no argument the event is DBT_DEVNODES_CHANGED. Otherwise the number is taken as parsed,
    // so "0x8000" works.
    Deliver(mainWindow, WM_DEVICECHANGE, argument.text[0] ? argument.number : DBT_DEVNODES_CHANGED, 0);
}

// To the main dialog as soon as it exists, before it is shown: while its
// initialisation runs a box, the tree and registries do not exist yet.
void SendEarly(UINT message, WPARAM wParam)
{
    HWND dialog = nullptr;
    // FindProgramWindow is polled without the visibility and title checks that MainWindowUp adds,
    // so the dialog is found while its initialisation is still running.
    WaitFor("the main dialog, shown or not", [&] { return (dialog = FindProgramWindow(TreeId)) != nullptr; });
    Deliver(dialog, message, wParam, 0);
}

void CountBoxes(const Argument&)
{
    NeedMainWindow();
    // WM_NULL goes through Deliver first, as a command does, so the program has handled earlier
    // messages before the boxes are counted.
    Deliver(mainWindow, WM_NULL, 0, 0);
    printf("boxes: %d\n", FindBoxes().count);
}

// The program's UI thread shares its input state with the driver while keys
// are held, so that GetKeyState there sees what is set here.
bool inputAttached;

void SetKeys(const Argument& argument)
{
    NeedMainWindow();
    DWORD programThread = GetWindowThreadProcessId(mainWindow, nullptr);
    // The attachment is made once and kept for the rest of the run, so later keys commands reuse
    // it.
    if (!inputAttached && !AttachThreadInput(GetCurrentThreadId(), programThread, TRUE)) Fail("cannot share the input state");
    inputAttached = true;
    // All 256 entries start at zero, so every key that is not named is up, and an empty list
    // releases all keys.
    BYTE state[256] = {};
    char list[256];
    // strtok writes into the text it splits, so it works on a copy rather than on the argument.
    snprintf(list, sizeof list, "%s", argument.text);
    static const struct { const char* name; BYTE key, generic; } Keys[] = {
        {"lctrl", VK_LCONTROL, VK_CONTROL}, {"lshift", VK_LSHIFT, VK_SHIFT}, {"lalt", VK_LMENU, VK_MENU},
        {"rctrl", VK_RCONTROL, VK_CONTROL}, {"rshift", VK_RSHIFT, VK_SHIFT}, {"ralt", VK_RMENU, VK_MENU},
    };
    for (char* name = strtok(list, " "); name; name = strtok(nullptr, " ")) {
        bool known = false;
        for (const auto& key : Keys)
            if (_stricmp(name, key.name) == 0) {
                // 0x80 marks a key as down. Both the side-specific code and the generic one are
                // set, so "lctrl" makes both VK_LCONTROL and VK_CONTROL read as down.
                state[key.key] = state[key.generic] = 0x80;
                known = true;
            }
        // An unknown name ends the driver before SetKeyboardState runs, so no partial state is
        // applied.
        if (!known) Fail("unknown key %s", name);
    }
    if (!SetKeyboardState(state)) Fail("cannot set the keyboard state");
}

// "right-1", "bottom", "12": a coordinate relative to the control's edges.
int Coordinate(const char* text, const RECT& control)
{
    // An edge name may be followed by an offset: with control.right at 200, "right-1" gives 200 +
    // atoi("-1") = 199 and "bottom" gives bottom + 0. Any other text is read as a plain number.
    static const struct { const char* name; LONG RECT::*edge; } Edges[] = {
        {"left", &RECT::left}, {"right", &RECT::right}, {"top", &RECT::top}, {"bottom", &RECT::bottom}};
    for (const auto& edge : Edges) {
        size_t length = strlen(edge.name);
        if (strncmp(text, edge.name, length) == 0) return control.*edge.edge + atoi(text + length);
    }
    return atoi(text);
}

void RightDoubleClick(const Argument& argument)
{
    NeedMainWindow();
    int id = 0;
    char x[32] = {}, y[32] = {};
    // All three fields are needed; X and Y stay text so that Coordinate can resolve edge names.
    if (sscanf(argument.text, "%d %31s %31s", &id, x, y) != 3) Fail("usage: rdblclk ID X Y");
    RECT control;
    GetWindowRect(GetDlgItem(mainWindow, id), &control);
    // Converts both corners from screen coordinates to the main window's client coordinates, the
    // coordinates a WM_RBUTTONDBLCLK carries.
    MapWindowPoints(nullptr, mainWindow, reinterpret_cast<POINT*>(&control), 2);
    LPARAM point = MAKELPARAM(Coordinate(x, control), Coordinate(y, control));
    Deliver(mainWindow, WM_RBUTTONDBLCLK, MK_RBUTTON, point);
}

void Repaint(const Argument&)
{
    NeedMainWindow();
    // TRUE also erases the background. The WM_NULL that follows gives the program's thread a
    // message to handle after the invalidation.
    InvalidateRect(mainWindow, nullptr, TRUE);
    Deliver(mainWindow, WM_NULL, 0, 0);
}

void WaitUntilPainted(const Argument&)
{
    NeedMainWindow();
    WaitFor("the main window to be repainted",
            [] { return !AskProbe(UI_PROBE_UPDATE_PENDING, reinterpret_cast<WPARAM>(mainWindow), 0); });
}

void WaitForExit(const Argument&)
{
    // Bounded by TimeoutMs, so a program that does not end fails the run instead of hanging it.
    if (WaitForSingleObject(program.hProcess, TimeoutMs) != WAIT_OBJECT_0) Fail("the program did not end");
    DWORD code = 0;
    GetExitCodeProcess(program.hProcess, &code);
    printf("exit: %lu\n", code);
}

void Close(const Argument& argument)
{
    NeedMainWindow();
    // Posted rather than sent, so the driver does not block inside the program's close handling;
    // WaitForExit then waits for the process itself.
    PostMessageA(mainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    WaitForExit(argument);
}

std::string Environment(const char* name)
{
    char value[1024] = {};
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    // A length of 0 means the variable is unset or empty. A length at or above the buffer size is
    // the size the value would need, so a value that does not fit also fails.
    if (length == 0 || length >= sizeof value) Fail("%s is not set", name);
    return value;
}

void ReplaceDevices(const Argument& argument)
{
    // FALSE lets the copy overwrite the existing fixture.
    if (!CopyFileA(argument.text, Environment("HALVANE_TEST_DEVICES").c_str(), FALSE)) Fail("cannot copy %s", argument.text);
}

void PrintTrace(const Argument&)
{
    std::string path = Environment("HALVANE_TEST_TRACE");
    // A missing trace file prints nothing. A line longer than 255 characters comes out as several
    // "trace:" lines.
    if (FILE* file = fopen(path.c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, file)) {
            line[strcspn(line, "\r\n")] = '\0';
            printf("trace: %s\n", line);
        }
        fclose(file);
    }
    // The file is deleted even when it could not be read, so the next trace shows only what was
    // appended afterwards.
    DeleteFileA(path.c_str());
}

void Resize(const Argument& argument)
{
    NeedMainWindow();
    int width = 0, height = 0;
    // A missing number stays 0 and is passed to SetWindowPos as it is.
    sscanf(argument.text, "%d %d", &width, &height);
    RECT rect;
    GetWindowRect(mainWindow, &rect);
    // Keeps the centre: a window spanning 100 to 500 resized to width 300 gets left (100 + 500 -
    // 300) / 2 = 150, so its centre stays at 300. Negative results are clamped to 0.
    int left = (rect.left + rect.right - width) / 2, top = (rect.top + rect.bottom - height) / 2;
    SetWindowPos(mainWindow, nullptr, left > 0 ? left : 0, top > 0 ? top : 0, width, height, SWP_NOZORDER);
    Deliver(mainWindow, WM_NULL, 0, 0);
}

void PrintRect(const Argument&)
{
    NeedMainWindow();
    RECT rect;
    GetWindowRect(mainWindow, &rect);
    printf("rect: %ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
}

void PrintDpi(const Argument&)
{
    NeedMainWindow();
    // The DPI is in the low word of the answer and the awareness level, 0 to 2, in the high word.
    DWORD_PTR answer = AskProbe(UI_PROBE_DPI, reinterpret_cast<WPARAM>(mainWindow), 0);
    if (answer == UI_PROBE_MISSING) Fail("the system has no per-window DPI");
    static const char* const Awareness[] = {"unaware", "system", "per-monitor"};
    const int awareness = HIWORD(answer);
    printf("dpi: %d %s\n", LOWORD(answer), awareness >= 0 && awareness <= 2 ? Awareness[awareness] : "unknown");
}

void ChangeDpi(const Argument& argument)
{
    NeedMainWindow();
    // A missing or non-numeric argument parses to 0 and is rejected here.
    if (argument.number <= 0) Fail("usage: dpichange DPI");
    AskProbe(UI_PROBE_DPI_CHANGE, reinterpret_cast<WPARAM>(mainWindow), argument.number);
    Deliver(mainWindow, WM_NULL, 0, 0);
}

void SetHighContrast(const Argument& argument)
{
    NeedMainWindow();
    const bool on = _stricmp(argument.text, "on") == 0;
    if (!on && _stricmp(argument.text, "off") != 0) Fail("usage: contrast on|off");
    // The probe changes what the program's SystemParametersInfoA reports from now on; a zero
    // answer means the program never asked for that setting.
    if (!AskProbe(UI_PROBE_HIGH_CONTRAST, on, 0)) Fail("the program does not ask for the high-contrast setting");
    // What Windows broadcasts when the theme is switched.
    Deliver(mainWindow, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
    Deliver(mainWindow, WM_SYSCOLORCHANGE, 0, 0);
}

// The program file's icon group 800, read as resource data.
void PrintIconSizes(const Argument&)
{
    // Room for the longest wide path Windows allows.
    wchar_t path[32768];
    DWORD length = sizeof path / sizeof path[0];
    if (!QueryFullProcessImageNameW(program.hProcess, 0, path, &length)) Fail("cannot read the program's path");
    // Loaded only as a data file and resource image, so no code in the program file runs while its
    // resources are read.
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    // Resource type 14 is RT_GROUP_ICON.
    HRSRC found = module ? FindResourceA(module, MAKEINTRESOURCEA(800), MAKEINTRESOURCEA(14)) : nullptr;
    if (!found) Fail("the program has no icon group 800");
    const auto* group = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    // In an icon group header the entry count is a little-endian 16-bit value at byte 4. The
    // 14-byte entries start at byte 6, and the first byte of each entry is the width.
    const int count = group[4] | group[5] << 8;
    printf("icons:");
    for (int i = 0; i < count; ++i) {
        const BYTE* entry = group + 6 + 14 * i;
        printf(" %d", entry[0] ? entry[0] : 256);  // 0 stands for 256 pixels
    }
    printf("\n");
    FreeLibrary(module);
}

void WaitForFile(const Argument& argument)
{
    // The file name doubles as the text shown if the wait gives up.
    WaitFor(argument.text, [&] { return GetFileAttributesA(argument.text) != INVALID_FILE_ATTRIBUTES; });
}

// The performance counter, not GetTickCount: Wine's tick count can move in
// steps of several milliseconds.
LONGLONG Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

LONGLONG stopwatchStart;

void Stopwatch(const Argument&)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const LONGLONG now = Now();
    // Converts ticks to milliseconds: at a frequency of 10,000,000 ticks a second, 12,345,000
    // ticks print as 1234.5.
    printf("stopwatch: %.1f\n", static_cast<double>(now - stopwatchStart) * 1000.0 / static_cast<double>(frequency.QuadPart));
    // The next stopwatch then measures from this one.
    stopwatchStart = now;
}

void Pause(const Argument& argument) { Sleep(argument.number); }

void PrintFile(const Argument& argument)
{
    FILE* file = fopen(argument.text, "rb");
    if (!file) {
        printf("file: missing\n");
        return;
    }
    std::string bytes;
    char chunk[4096];
    // The file is read whole and in binary mode, so its CR LF pairs reach the splitting below
    // unchanged.
    for (size_t count; (count = fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, count);
    fclose(file);
    // Lines are split only at CR LF: "a\r\nb" prints "file: a" and then "file: b (no line end)". A
    // file ending in CR LF stops with no extra line, and an empty file prints nothing.
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find("\r\n", start);
        std::string shown;
        for (size_t i = start; i < (end == std::string::npos ? bytes.size() : end); ++i)
            shown += bytes[i] == '\r' ? "\\r" : bytes[i] == '\n' ? "\\n" : std::string(1, bytes[i]);
        printf("file:%s%s%s\n", shown.empty() ? "" : " ", shown.c_str(), end == std::string::npos ? " (no line end)" : "");
        if (end == std::string::npos) break;
        start = end + 2;
    }
}

void PrintFolder(const Argument& argument)
{
    WIN32_FIND_DATAA found;
    // "\*" lists every entry of the folder. A folder that cannot be listed, as well as a missing
    // one, prints "missing".
    HANDLE search = FindFirstFileA((std::string(argument.text) + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        printf("folder: missing\n");
        return;
    }
    // The set sorts the names, so the output does not depend on the order of the listing.
    std::set<std::string> names;
    do {
        if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0) names.insert(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::string shown;
    for (const std::string& name : names) shown += " " + name;
    printf("folder:%s\n", names.empty() ? " empty" : shown.c_str());
}

// The attributes a user sets on a file, as Explorer's properties show them.
const struct {
    const char* name;
    DWORD flag;
} UserAttributes[] = {{"readonly", FILE_ATTRIBUTE_READONLY}, {"hidden", FILE_ATTRIBUTE_HIDDEN}, {"system", FILE_ATTRIBUTE_SYSTEM}};

void PrintAttributes(const Argument& argument)
{
    // Only the three attributes in UserAttributes are reported; all other bits are ignored.
    const DWORD attributes = GetFileAttributesA(argument.text);
    std::string shown;
    for (const auto& attribute : UserAttributes)
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute.flag)) shown += std::string(" ") + attribute.name;
    printf("attributes:%s\n", attributes == INVALID_FILE_ATTRIBUTES ? " missing" : shown.empty() ? " none" : shown.c_str());
}

void HideFile(const Argument& argument)
{
    const DWORD attributes = GetFileAttributesA(argument.text);
    // The current attributes are kept and only the hidden bit is added.
    if (attributes == INVALID_FILE_ATTRIBUTES || !SetFileAttributesA(argument.text, attributes | FILE_ATTRIBUTE_HIDDEN))
        Fail("cannot hide %s", argument.text);
}

// Every command: its name, what runs it, and its usage (the arguments, then
// what it does and prints). A new command is one row here.
const struct Command {
    // Matched exactly, including case, against the first word of a script line.
    const char* name;
    void (*run)(const Argument&);
    // The text before the first newline is the argument synopsis (empty for none); each later line
    // describes the command.
    const char* usage;
} Commands[] = {
    {"wait", WaitForMainWindow, "\nuntil the main window is up and shows its base title (no scan running)"},
    {"populated", WaitUntilPopulated,
     "N\nwaits as wait does and until the tree holds N items and the program answers, polling every\n"
     "millisecond (for timing the start with stopwatch)"},
    {"title", PrintTitle, "\nprints \"title: TEXT\""},
    {"titles", PrintTitles,
     "\nprints \"titles: TEXT\" for every title the main window was given since the previous titles\n"
     "command (the first one starts the record), for texts shown only while busy"},
    {"text", PrintControlText, "ID\nprints \"text ID: TEXT\" of dialog control ID"},
    {"tree", [](const Argument&) { PrintTree(); },
     "\nprints one line per tree item in display order: \"DEPTH VALUE LABEL\" (top level is depth 0,\n"
     "VALUE the item's lParam); \"tree: empty\" when there is none"},
    {"menu", PrintMenuState, "ID\nprints \"menu ID: enabled|disabled|grayed|missing\""},
    {"command", SendCommand,
     "ID\nsends WM_COMMAND ID to the main window and waits until it is handled or a modal box has opened"},
    {"key", PressKey, "NAME\npresses and releases a key in the tree: enter or escape"},
    {"devchange", SendDeviceChange, "[EVENT]\nWM_DEVICECHANGE with EVENT (default 7, DBT_DEVNODES_CHANGED)"},
    {"devchange-early", [](const Argument&) { SendEarly(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED); },
     "\nDBT_DEVNODES_CHANGED to the main dialog before it is shown (while its initialisation runs a box)"},
    {"command-early", [](const Argument& argument) { SendEarly(WM_COMMAND, MAKEWPARAM(argument.number, 0)); },
     "ID\nWM_COMMAND ID to the main dialog before it is shown (while its initialisation runs a box)"},
    {"messagebox", [](const Argument&) { AnswerMessageBox(); },
     "\nwaits for a message box of the program, prints \"messagebox: CAPTION\" and \"text: LINE\" for\n"
     "each line of its text, then presses OK"},
    {"box", [](const Argument&) { AnswerBox(); },
     "\nwaits for a dialog box of the program other than the main window (about, information,\n"
     "message boxes), prints \"box: CAPTION\" and \"text: LINE\" for each line of each static text in\n"
     "it, then presses OK"},
    {"boxes", CountBoxes, "\nprints \"boxes: N\", the number of such boxes open now"},
    {"keys", SetKeys,
     "[NAME...]\nsets the program's keyboard state: the named keys down (lctrl lshift lalt rctrl rshift\n"
     "ralt), all others up; no name releases every key"},
    {"rdblclk", RightDoubleClick,
     "ID X Y\na right double click on the main window at X, Y (client coordinates); each of X and Y is\n"
     "a number or an edge of control ID: left, right, top or bottom, optionally +N or -N"},
    {"repaint", Repaint, "\ninvalidates the whole main window (a WM_PAINT follows)"},
    {"painted", WaitUntilPainted, "\nwaits until the main window has nothing left to repaint"},
    {"close", Close, "\nsystem close of the main window; waits for the program to end and prints \"exit: CODE\""},
    {"exit", WaitForExit, "\nwaits for the program to end and prints \"exit: CODE\""},
    {"devices", ReplaceDevices,
     "FILE\ncopies FILE over the fixture the device-service stand-in serves (HALVANE_TEST_DEVICES);\n"
     "takes effect at the next scan"},
    {"trace", PrintTrace,
     "\nprints \"trace: LINE\" for each line the stand-in appended to HALVANE_TEST_TRACE since the last\n"
     "trace, then empties it"},
    {"marks", [](const Argument&) { PrintTree(true); },
     "\nprints the tree as tree does with each item's text style after VALUE: \"DEPTH VALUE bold|plain\n"
     "LABEL\""},
    {"expand", [](const Argument&) { ExpandTree(); }, "\nexpands every item of the tree"},
    {"select", [](const Argument& argument) { SelectItem(argument.number); },
     "N\nselects the Nth item of the tree in display order (0 first)"},
    {"row", [](const Argument& argument) { PrintRowColours(argument.number); },
     "N\nprints \"row N: back RRGGBB frame RRGGBB\", the colours on screen of the Nth visible tree row\n"
     "(display order, 0 first) near its right end: inside it and on its top edge"},
    {"resize", Resize, "W H\nsets the main window's size in pixels, keeping its centre"},
    {"rect", PrintRect, "\nprints \"rect: LEFT TOP RIGHT BOTTOM\", the main window's screen rectangle"},
    {"layout", [](const Argument&) { CheckLayout(); },
     "\nprints \"layout: N controls inside the client area\" and \"texts: N fit their controls\" (each\n"
     "static text and group box caption, measured with GetTextExtentPoint32 in the control's font\n"
     "against its client width and height), after an \"outside: ...\" or \"too long: ...\" line for each\n"
     "control that does not"},
    {"icons", PrintIconSizes, "\nprints \"icons: SIZE...\", the pixel sizes of the program file's icon group 800"},
    {"dpi", PrintDpi, "\nprints \"dpi: DPI AWARENESS\" of the main window (unaware, system or per-monitor)"},
    {"dpichange", ChangeDpi,
     "DPI\nWM_DPICHANGED to the main window as on a move to a monitor of DPI: the suggested rectangle is\n"
     "the window's scaled about its top-left corner from the previous DPI"},
    {"contrast", SetHighContrast,
     "on|off\nthe program's SystemParametersInfoA reports a high-contrast theme on or off from now on,\n"
     "then the main window gets WM_SETTINGCHANGE (SPI_SETHIGHCONTRAST) and WM_SYSCOLORCHANGE"},
    {"waitfile", WaitForFile,
     "NAME\nwaits until the file NAME exists (for scripts that act outside the driver, such as taking\n"
     "a screenshot)"},
    {"stopwatch", Stopwatch,
     "\nprints \"stopwatch: MS\", the milliseconds (to a tenth) since the driver started the program\n"
     "or since the previous stopwatch"},
    {"sleep", Pause, "MS\npauses"},
    {"save", [](const Argument& argument) { AnswerSaveDialog(argument.text); },
     "PATH\nanswers the program's save dialog with PATH (made absolute from the current folder): types\n"
     "it into the file name field and presses Save; when the dialog asks before replacing a file,\n"
     "prints \"save: replace confirmed\" and confirms; then answers the message box that follows as\n"
     "messagebox does"},
    {"print", [](const Argument&) { AnswerPrintDialog(); },
     "\nanswers the program's print dialog with OK, printing \"print: PRINTER\" (the chosen printer),\n"
     "or, when some other box is shown instead, prints it as box does and presses OK; then answers\n"
     "the message box that follows, if any"},
    {"file", PrintFile,
     "PATH\nprints \"file: LINE\" for each CR LF line of the file (an empty line as \"file:\"; a CR or LF\n"
     "inside a line as \\r or \\n; a last line without CR LF gets \" (no line end)\"), or \"file: missing\""},
    {"attributes", PrintAttributes,
     "PATH\nprints \"attributes: NAME...\" (those of readonly, hidden and system the file has),\n"
     "\"attributes: none\" or \"attributes: missing\""},
    {"hide", HideFile, "PATH\ngives the file the hidden attribute, as Explorer's properties do"},
    {"folder", PrintFolder,
     "PATH\nprints \"folder: NAME NAME...\" for the entries of a folder, sorted, \"folder: empty\" or\n"
     "\"folder: missing\""},
};

void PrintUsage()
{
    fprintf(stderr,
            "usage: ui_driver PROGRAM SCRIPT [ARGUMENT...]\n"
            "\n"
            "PROGRAM is the program's path, or @FILE: the path is FILE's first line in UTF-8 (a folder\n"
            "name the Unix locale cannot carry on a command line).\n"
            "With arguments the program is started as a scheduled task starts it: with them on its\n"
            "command line, no console and no standard handles. Variables HALVANE_TEST_SET_NAME=VALUE in\n"
            "the driver's environment set NAME to VALUE in the program's environment (an empty VALUE\n"
            "removes NAME), for the variables Wine sets itself.\n"
            "\n"
            "SCRIPT holds one command a line:\n");
    for (const Command& command : Commands) {
        const char* usage = command.usage;
        // Every usage holds at least one newline, which strchr relies on. An empty synopsis drops
        // the space, so "wait" prints alone while "text" prints as "text ID".
        const char* lineEnd = strchr(usage, '\n');
        fprintf(stderr, "  %s%s%.*s\n", command.name, usage == lineEnd ? "" : " ", static_cast<int>(lineEnd - usage), usage);
        for (const char* line = lineEnd + 1; *line;) {
            size_t length = strcspn(line, "\n");
            fprintf(stderr, "      %.*s\n", static_cast<int>(length), line);
            // Steps past the newline only when there is one, so the last description line ends the
            // loop at its terminator.
            line += length + (line[length] ? 1 : 0);
        }
    }
}

void Run(const std::string& line)
{
    char name[64] = {}, text[512] = {};
    // A name longer than 63 characters is cut off; the rest of the line, up to 511 characters, is
    // the argument.
    sscanf(line.c_str(), "%63s %511[^\n]", name, text);
    const Argument argument = {text, static_cast<int>(strtol(text, nullptr, 0))};
    const Command* found = nullptr;
    for (const Command& command : Commands)
        if (strcmp(name, command.name) == 0) found = &command;
    // An unknown name ends the driver, so the rest of the script does not run.
    if (!found) Fail("unknown command %s", name);
    found->run(argument);
    // Each command's output is flushed so it stays in order with the echoed lines.
    fflush(stdout);
}

// HALVANE_TEST_SET_NAME=VALUE: NAME for the program, which inherits the
// driver's environment.
void SetProgramEnvironment()
{
    const char Prefix[] = "HALVANE_TEST_SET_";
    std::string settings;
    char* block = GetEnvironmentStringsA();
    for (const char* entry = block; *entry; entry += strlen(entry) + 1)
        if (_strnicmp(entry, Prefix, sizeof Prefix - 1) == 0) settings += std::string(entry + sizeof Prefix - 1) + '\n';
    FreeEnvironmentStringsA(block);
    for (size_t start = 0, end; (end = settings.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string entry = settings.substr(start, end - start);
        size_t equals = entry.find('=');
        // An entry with no "=" or with an empty name is skipped.
        if (equals == std::string::npos || equals == 0) continue;
        std::string value = entry.substr(equals + 1);
        // A null value removes the variable, so HALVANE_TEST_SET_NAME= clears NAME for the
        // program.
        SetEnvironmentVariableA(entry.substr(0, equals).c_str(), value.empty() ? nullptr : value.c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Fewer than PROGRAM and SCRIPT prints the usage and exits with 2, the same code as an error.
    if (argc < 3) {
        PrintUsage();
        return 2;
    }
    FILE* script = fopen(argv[2], "r");
    if (!script) {
        fprintf(stderr, "ui_driver: cannot read %s\n", argv[2]);
        return 2;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // The program's path and arguments as the wide command line holds them,
    // so a folder name beyond the 8-bit code page reaches the program whole.
    int count = 0;
    // Index 1 is PROGRAM and index 3 onward are the arguments passed on to the program; the narrow
    // argv is used only in messages.
    wchar_t** wideArguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring programPath = wideArguments[1];
    // "@FILE": the path is the first line of FILE in UTF-8, for a folder name
    // the Unix locale of the run cannot pass on the command line.
    if (programPath[0] == L'@') {
        char line[65536] = "";
        // Opened in binary mode so the UTF-8 bytes reach MultiByteToWideChar unchanged apart from
        // the stripped line end.
        FILE* file = _wfopen(programPath.c_str() + 1, L"rb");
        if (!file || !fgets(line, sizeof line, file)) {
            fprintf(stderr, "ui_driver: cannot read the program's path from %s\n", argv[1] + 1);
            return 2;
        }
        fclose(file);
        line[strcspn(line, "\r\n")] = '\0';
        const int length = static_cast<int>(strlen(line));
        programPath.assign(static_cast<size_t>(length), L'\0');
        // UTF-8 never needs more UTF-16 units than it has bytes, so length is enough room; the
        // path is then cut to the count actually converted.
        programPath.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, line, length, &programPath[0], length)));
    }
    std::wstring commandLine = std::wstring(L"\"") + programPath + L"\"";
    // Each argument is wrapped in quotes so spaces inside it survive as one argument.
    for (int i = 3; i < count; ++i) commandLine += std::wstring(L" \"") + wideArguments[i] + L"\"";
    DWORD flags = 0;
    // Any argument makes the start look like a scheduled task: detached from a console, with null
    // standard handles.
    if (argc > 3) {
        flags = DETACHED_PROCESS;
        startup.dwFlags = STARTF_USESTDHANDLES;  // all three null
    }
    // Screen pixels as they are, at any DPI: windows, rectangles and colours.
    SetProcessDPIAware();
    // Applied to the driver's own environment before CreateProcessW, which passes it on because
    // the environment argument is null.
    SetProgramEnvironment();
    // Taken just before the start, so the first stopwatch includes the process's creation.
    stopwatchStart = Now();
    if (!CreateProcessW(programPath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                        &program)) {
        fprintf(stderr, "ui_driver: cannot start %s (error %lu)\n", argv[1], GetLastError());
        return 2;
    }
    LocalFree(wideArguments);
    char buffer[1024];
    while (fgets(buffer, sizeof buffer, script)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        printf("> %s\n", line.c_str());  // the output reads as a transcript
        fflush(stdout);
        Run(line);
    }
    fclose(script);
    // A program still running when the script ends is terminated with code 3, while the driver
    // itself reports success.
    if (WaitForSingleObject(program.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(program.hProcess, 3);
    return 0;
}
