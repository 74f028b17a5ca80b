// UI driver for the end-to-end tests: starts the program, finds its main
// window and serves a script, one command a line, printing what it reads.
//
//   ui_driver PROGRAM SCRIPT [ARGUMENT...]
//
// With arguments the program is started as a scheduled task starts it: with
// them on its command line, no console and no standard handles.
//
// Each command is echoed as "> COMMAND" before what it prints, so the output
// is a transcript. Commands (blank lines and lines starting with # are
// skipped):
//   wait          until the main window is up and shows its base title
//                 (no scan running)
//   title         prints "title: TEXT"
//   text ID       prints "text ID: TEXT" of dialog control ID
//   tree          prints one line per tree item in display order:
//                 "DEPTH VALUE LABEL" (top level is depth 0, VALUE the
//                 item's lParam); "tree: empty" when there is none
//   titles        prints "titles: TEXT" for every title the main window was
//                 given since the previous titles command (the first one
//                 starts the record), for texts shown only while busy
//   menu ID       prints "menu ID: enabled|disabled|grayed|missing"
//   command ID    sends WM_COMMAND ID to the main window and waits until it
//                 is handled or a modal box has opened
//   key NAME      presses and releases a key in the tree: enter or escape
//   devchange [EVENT]
//                 WM_DEVICECHANGE with EVENT (default 7, DBT_DEVNODES_CHANGED)
//   devchange-early
//                 DBT_DEVNODES_CHANGED to the main dialog before it is shown
//                 (while its initialisation runs a box)
//   messagebox    waits for a message box of the program, prints
//                 "messagebox: CAPTION" and "text: LINE" for each line of its
//                 text, then presses OK
//   box           waits for a dialog box of the program other than the main
//                 window (about, information, message boxes), prints
//                 "box: CAPTION" and "text: LINE" for each line of each
//                 static text in it, then presses OK
//   boxes         prints "boxes: N", the number of such boxes open now
//   keys [NAME...]
//                 sets the program's keyboard state: the named keys down
//                 (lctrl lshift lalt rctrl rshift ralt), all others up; no
//                 name releases every key
//   rdblclk ID X Y
//                 a right double click on the main window at X, Y (client
//                 coordinates); each of X and Y is a number or an edge of
//                 control ID: left, right, top or bottom, optionally +N or -N
//   repaint       invalidates the whole main window (a WM_PAINT follows)
//   painted       waits until the main window has nothing left to repaint
//   close         system close of the main window; waits for the program to
//                 end and prints "exit: CODE"
//   exit          waits for the program to end and prints "exit: CODE"
//   devices FILE  copies FILE over the fixture the device-service stand-in
//                 serves (HALVANE_TEST_DEVICES); takes effect at the next scan
//   trace         prints "trace: LINE" for each line the stand-in appended to
//                 HALVANE_TEST_TRACE since the last trace, then empties it
//   expand        expands every item of the tree
//   select N      selects the Nth item of the tree in display order (0 first)
//   row N         prints "row N: back RRGGBB frame RRGGBB", the colours on
//                 screen of the Nth visible tree row (display order, 0 first)
//                 near its right end: inside it and on its top edge
//   resize W H    sets the main window's size in pixels, keeping its centre
//   rect          prints "rect: LEFT TOP RIGHT BOTTOM", the main window's
//                 screen rectangle
//   waitfile NAME waits until the file NAME exists (for scripts that act
//                 outside the driver, such as taking a screenshot)
//   stopwatch     prints "stopwatch: MS", the milliseconds since the program
//                 was started or since the previous stopwatch
//   sleep MS      pauses
//   save PATH     answers the program's save dialog with PATH (made absolute
//                 from the current folder): types it into the file name
//                 field and presses Save; when the dialog asks before
//                 replacing a file, prints "save: replace confirmed" and
//                 confirms; then answers the message box that follows as
//                 messagebox does
//   print         answers the program's print dialog with OK, printing
//                 "print: PRINTER" (the chosen printer), or, when some other
//                 box is shown instead, prints it as box does and presses OK;
//                 then answers the message box that follows, if any
//   file PATH     prints "file: LINE" for each CR LF line of the file (an
//                 empty line as "file:"; a CR or LF inside a line as \r or
//                 \n; a last line without CR LF gets " (no line end)"), or
//                 "file: missing"
//   folder PATH   prints "folder: NAME NAME..." for the entries of a folder,
//                 sorted, "folder: empty" or "folder: missing"
//
// Variables HALVANE_TEST_SET_NAME=VALUE in the driver's environment set NAME
// to VALUE in the program's environment (an empty VALUE removes NAME), for
// the variables Wine sets itself.
//
// An error prints "error: ..." and ends the driver with exit code 2 (the
// program is then terminated). Timeouts: 60 seconds per wait (times
// HALVANE_TEST_TIME_FACTOR when set), generous for a
// busy machine: a wait ends as soon as its condition holds.
#include <windows.h>
#include <commctrl.h>
#include <dbt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "tests/e2e/ui_probe.h"

namespace {

PROCESS_INFORMATION program;
HWND mainWindow;
// Slower machines (the emulated x86 one) stretch every wait by the whole
// factor HALVANE_TEST_TIME_FACTOR.
DWORD WaitLimitMs()
{
    const char* factor = getenv("HALVANE_TEST_TIME_FACTOR");
    const long times = factor ? strtol(factor, nullptr, 10) : 1;
    return 60000 * static_cast<DWORD>(times > 1 && times <= 100 ? times : 1);
}
const DWORD TimeoutMs = WaitLimitMs();

[[noreturn]] void Fail(const char* format, const char* detail = "")
{
    printf("error: ");
    printf(format, detail);
    printf("\n");
    fflush(stdout);
    TerminateProcess(program.hProcess, 3);
    exit(2);
}

bool IsOwnWindow(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == program.dwProcessId;
}

struct Search {
    HWND found;
    int childId;  // a child with this id identifies the window
};

BOOL CALLBACK FindTopLevel(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<Search*>(parameter);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    if (IsOwnWindow(window) && strcmp(className, "#32770") == 0 && GetDlgItem(window, search->childId)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindProgramWindow(int childId)
{
    Search search = {nullptr, childId};
    EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A dialog box is visible only once WM_INITDIALOG has returned: before that a
// message box has neither its caption nor its text, and the buttons it does
// not use are still there. Visible, it is ready once its thread answers a
// sent message.
bool IsReadyBox(HWND box)
{
    DWORD_PTR result;
    return IsWindowVisible(box) && SendMessageTimeoutA(box, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result);
}

// Polls until condition holds or the program ends.
template <typename Condition>
void WaitFor(const char* what, Condition condition)
{
    DWORD start = GetTickCount();
    while (!condition()) {
        if (WaitForSingleObject(program.hProcess, 0) == WAIT_OBJECT_0) Fail("the program ended while waiting for %s", what);
        if (GetTickCount() - start > TimeoutMs) Fail("timed out waiting for %s", what);
        Sleep(20);
    }
}

std::string WindowText(HWND window)
{
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

void NeedMainWindow()
{
    if (!mainWindow || !IsWindow(mainWindow)) Fail("no main window (use wait first)");
}

// Delivers a message as a sent message without blocking on it, then waits
// until the program has handled it or entered a modal loop that answers
// sent messages (a box opened by the command).
void Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SendNotifyMessageA(window, message, wParam, lParam);
    DWORD_PTR result;
    if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, TimeoutMs, &result) && IsWindow(window))
        Fail("the program does not answer");
}

// Memory in the program's process for the tree-view messages, which carry
// pointers that must be valid there.
struct RemoteBuffer {
    void* address;
    RemoteBuffer(SIZE_T size)
        : address(VirtualAllocEx(program.hProcess, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))
    {
        if (!address) Fail("cannot allocate memory in the program");
    }
    ~RemoteBuffer() { VirtualFreeEx(program.hProcess, address, 0, MEM_RELEASE); }
};

void DumpTree()
{
    NeedMainWindow();
    HWND tree = GetDlgItem(mainWindow, 1018);
    if (!tree) Fail("no tree control");
    struct Remote {
        TVITEMA item;
        char text[600];
    };
    RemoteBuffer remote(sizeof(Remote));
    auto* remoteItem = static_cast<Remote*>(remote.address);
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    if (!item) printf("tree: empty\n");
    int depth = 0;
    while (item) {
        Remote local = {};
        local.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_TEXT;
        local.item.hItem = item;
        local.item.pszText = remoteItem->text;
        local.item.cchTextMax = sizeof local.text;
        WriteProcessMemory(program.hProcess, remoteItem, &local, sizeof local, nullptr);
        if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&remoteItem->item))) Fail("cannot read a tree item");
        ReadProcessMemory(program.hProcess, remoteItem, &local, sizeof local, nullptr);
        local.text[sizeof local.text - 1] = '\0';
        printf("%d %lld %s\n", depth, static_cast<long long>(local.item.lParam), local.text);
        // Pre-order: child first, then next sibling, else climb up.
        HTREEITEM next = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        if (next) {
            ++depth;
        } else {
            while (item && !(next = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item))))) {
                item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
                --depth;
            }
        }
        item = next;
    }
}

// The probe library loaded into the program, loaded on first use: menus and
// update regions cannot be read from another process under Wine.
HWND Probe()
{
    HWND probe = FindWindowA(UI_PROBE_CLASS, nullptr);
    if (probe && IsOwnWindow(probe)) return probe;
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    strcpy(strrchr(path, '\\') + 1, "ui_probe.dll");
    RemoteBuffer remote(sizeof path);
    WriteProcessMemory(program.hProcess, remote.address, path, sizeof path, nullptr);
    auto load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
    HANDLE thread = CreateRemoteThread(program.hProcess, nullptr, 0, load, remote.address, 0, nullptr);
    if (!thread) Fail("cannot load the probe into the program");
    WaitForSingleObject(thread, TimeoutMs);
    CloseHandle(thread);
    WaitFor("the probe", [&] {
        probe = FindWindowA(UI_PROBE_CLASS, nullptr);
        return probe && IsOwnWindow(probe);
    });
    return probe;
}

DWORD_PTR AskProbe(UINT question, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(Probe(), question, wParam, lParam, SMTO_NORMAL, TimeoutMs, &answer))
        Fail("the probe does not answer");
    return answer;
}

void PrintMenuState(int id)
{
    NeedMainWindow();
    DWORD_PTR state = AskProbe(UI_PROBE_MENU_STATE, reinterpret_cast<WPARAM>(mainWindow), id);
    const char* name = state == UI_PROBE_MISSING ? "missing"
                     : (state & MF_GRAYED)        ? "grayed"
                     : (state & MF_DISABLED)      ? "disabled"
                                                  : "enabled";
    printf("menu %d: %s\n", id, name);
}

void PrintLines(const std::string& text);

void PrintTitles()
{
    NeedMainWindow();
    static bool watching;
    if (!watching && !AskProbe(UI_PROBE_WATCH_TEXTS, reinterpret_cast<WPARAM>(mainWindow), 0))
        Fail("cannot watch the window title");
    watching = true;
    auto address = reinterpret_cast<const void*>(AskProbe(UI_PROBE_TAKE_TEXTS, 0, 0));
    static char texts[UI_PROBE_TEXTS_SIZE];
    if (!ReadProcessMemory(program.hProcess, address, texts, sizeof texts, nullptr)) Fail("cannot read the recorded titles");
    texts[sizeof texts - 1] = '\0';
    for (char* line = strtok(texts, "\n"); line; line = strtok(nullptr, "\n")) printf("titles: %s\n", line);
}

void AnswerMessageBox()
{
    HWND box = nullptr;
    WaitFor("a message box", [&] { return (box = FindProgramWindow(0xFFFF)) != nullptr && IsReadyBox(box); });
    printf("messagebox: %s\n", WindowText(box).c_str());
    PrintLines(WindowText(GetDlgItem(box, 0xFFFF)));
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    WaitFor("the message box to close", [&] { return !IsWindow(box); });
}

struct BoxSearch {
    HWND boxes[16];
    int count;
};

BOOL CALLBACK FindBox(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<BoxSearch*>(parameter);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    if (window != mainWindow && IsOwnWindow(window) && IsWindowVisible(window) && strcmp(className, "#32770") == 0 &&
        search->count < 16)
        search->boxes[search->count++] = window;
    return TRUE;
}

BoxSearch FindBoxes()
{
    BoxSearch search = {};
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    return search;
}

void PrintLines(const std::string& text)
{
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        printf(line.empty() ? "text:\n" : "text: %s\n", line.c_str());
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

BOOL CALLBACK PrintStaticText(HWND child, LPARAM)
{
    char className[64] = {};
    GetClassNameA(child, className, sizeof className);
    std::string text = WindowText(child);
    if (_stricmp(className, "Static") == 0 && !text.empty()) PrintLines(text);
    return TRUE;
}

void AnswerBox()
{
    HWND box = nullptr;
    WaitFor("a box", [&] {
        BoxSearch search = FindBoxes();
        box = search.count ? search.boxes[0] : nullptr;
        return box != nullptr && IsReadyBox(box);
    });
    printf("box: %s\n", WindowText(box).c_str());
    EnumChildWindows(box, PrintStaticText, 0);
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    WaitFor("the box to close", [&] { return !IsWindow(box); });
}

// The program's UI thread shares its input state with the driver while keys
// are held, so that GetKeyState there sees what is set here.
bool inputAttached;

void SetKeys(const char* names)
{
    NeedMainWindow();
    DWORD programThread = GetWindowThreadProcessId(mainWindow, nullptr);
    if (!inputAttached && !AttachThreadInput(GetCurrentThreadId(), programThread, TRUE)) Fail("cannot share the input state");
    inputAttached = true;
    BYTE state[256] = {};
    char list[256];
    snprintf(list, sizeof list, "%s", names);
    static const struct { const char* name; BYTE key, generic; } Keys[] = {
        {"lctrl", VK_LCONTROL, VK_CONTROL}, {"lshift", VK_LSHIFT, VK_SHIFT}, {"lalt", VK_LMENU, VK_MENU},
        {"rctrl", VK_RCONTROL, VK_CONTROL}, {"rshift", VK_RSHIFT, VK_SHIFT}, {"ralt", VK_RMENU, VK_MENU},
    };
    for (char* name = strtok(list, " "); name; name = strtok(nullptr, " ")) {
        bool known = false;
        for (const auto& key : Keys)
            if (_stricmp(name, key.name) == 0) {
                state[key.key] = state[key.generic] = 0x80;
                known = true;
            }
        if (!known) Fail("unknown key %s", name);
    }
    if (!SetKeyboardState(state)) Fail("cannot set the keyboard state");
}

// "right-1", "bottom", "12": a coordinate relative to the control's edges.
int Coordinate(const char* text, const RECT& control)
{
    static const struct { const char* name; LONG RECT::*edge; } Edges[] = {
        {"left", &RECT::left}, {"right", &RECT::right}, {"top", &RECT::top}, {"bottom", &RECT::bottom}};
    for (const auto& edge : Edges) {
        size_t length = strlen(edge.name);
        if (strncmp(text, edge.name, length) == 0) return control.*edge.edge + atoi(text + length);
    }
    return atoi(text);
}

void RightDoubleClick(const char* arguments)
{
    NeedMainWindow();
    int id = 0;
    char x[32] = {}, y[32] = {};
    if (sscanf(arguments, "%d %31s %31s", &id, x, y) != 3) Fail("usage: rdblclk ID X Y");
    RECT control;
    GetWindowRect(GetDlgItem(mainWindow, id), &control);
    MapWindowPoints(nullptr, mainWindow, reinterpret_cast<POINT*>(&control), 2);
    LPARAM point = MAKELPARAM(Coordinate(x, control), Coordinate(y, control));
    Deliver(mainWindow, WM_RBUTTONDBLCLK, MK_RBUTTON, point);
}

void WaitForExit()
{
    if (WaitForSingleObject(program.hProcess, TimeoutMs) != WAIT_OBJECT_0) Fail("the program did not end");
    DWORD code = 0;
    GetExitCodeProcess(program.hProcess, &code);
    printf("exit: %lu\n", code);
}

// Returns once the program has taken everything posted to it so far: a
// marker posted last is seen by the probe when it leaves the queue.
void FlushPosted()
{
    LONG_PTR before = static_cast<LONG_PTR>(AskProbe(UI_PROBE_COUNT_MARKERS, reinterpret_cast<WPARAM>(mainWindow), 0));
    if (before < 0) Fail("cannot watch the program's queue");
    PostMessageA(mainWindow, UI_PROBE_MARKER, 0, 0);
    WaitFor("the posted messages to be handled", [&] {
        return static_cast<LONG_PTR>(AskProbe(UI_PROBE_COUNT_MARKERS, reinterpret_cast<WPARAM>(mainWindow), 0)) > before;
    });
    Deliver(mainWindow, WM_NULL, 0, 0);
}

void PressKey(const char* name)
{
    NeedMainWindow();
    WPARAM key = _stricmp(name, "enter") == 0 ? VK_RETURN : _stricmp(name, "escape") == 0 ? VK_ESCAPE : 0;
    if (!key) Fail("unknown key %s", name);
    HWND tree = GetDlgItem(mainWindow, 1018);
    // The dialog manager turns these into IDOK and IDCANCEL commands.
    PostMessageA(tree, WM_KEYDOWN, key, 1);
    PostMessageA(tree, WM_KEYUP, key, 0xC0000001);
    FlushPosted();
}

std::string Environment(const char* name)
{
    char value[1024] = {};
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0 || length >= sizeof value) Fail("%s is not set", name);
    return value;
}

void ReplaceDevices(const char* file)
{
    if (!CopyFileA(file, Environment("HALVANE_TEST_DEVICES").c_str(), FALSE)) Fail("cannot copy %s", file);
}

void PrintTrace()
{
    std::string path = Environment("HALVANE_TEST_TRACE");
    if (FILE* file = fopen(path.c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, file)) {
            line[strcspn(line, "\r\n")] = '\0';
            printf("trace: %s\n", line);
        }
        fclose(file);
    }
    DeleteFileA(path.c_str());
}

HTREEITEM NextItem(HWND tree, HTREEITEM item, UINT relation)
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// Every item in display order, children before the next sibling.
template <typename Visit>
void WalkTree(HWND tree, Visit visit)
{
    HTREEITEM item = NextItem(tree, nullptr, TVGN_ROOT);
    while (item) {
        visit(item);
        HTREEITEM next = NextItem(tree, item, TVGN_CHILD);
        while (!next && item) {
            next = NextItem(tree, item, TVGN_NEXT);
            if (!next) item = NextItem(tree, item, TVGN_PARENT);
        }
        item = next;
    }
}

void ExpandTree()
{
    NeedMainWindow();
    HWND tree = GetDlgItem(mainWindow, 1018);
    WalkTree(tree, [&](HTREEITEM item) { SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item)); });
}

void SelectItem(int index)
{
    NeedMainWindow();
    HWND tree = GetDlgItem(mainWindow, 1018);
    HTREEITEM chosen = nullptr;
    int position = 0;
    WalkTree(tree, [&](HTREEITEM item) {
        if (position++ == index) chosen = item;
    });
    if (!chosen) Fail("no such tree item");
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(chosen));
    SendMessageA(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(chosen));
}

std::string ScreenColour(int x, int y)
{
    HDC screen = GetDC(nullptr);
    COLORREF colour = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    char text[16];
    snprintf(text, sizeof text, "%02x%02x%02x", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    return text;
}

void PrintRowColours(int index)
{
    NeedMainWindow();
    HWND tree = GetDlgItem(mainWindow, 1018);
    for (HWND window : {mainWindow, tree})
        WaitFor("the window to be repainted", [&] { return !AskProbe(UI_PROBE_UPDATE_PENDING, reinterpret_cast<WPARAM>(window), 0); });
    HTREEITEM chosen = nullptr;
    int position = 0;
    WalkTree(tree, [&](HTREEITEM item) {
        if (position++ == index) chosen = item;
    });
    if (!chosen) Fail("no such tree item");
    // TVM_GETITEMRECT takes the item in the rectangle it fills.
    RemoteBuffer remote(sizeof(RECT));
    RECT rect = {};
    memcpy(&rect, &chosen, sizeof chosen);
    WriteProcessMemory(program.hProcess, remote.address, &rect, sizeof rect, nullptr);
    if (!SendMessageA(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(remote.address))) Fail("the row is not visible");
    ReadProcessMemory(program.hProcess, remote.address, &rect, sizeof rect, nullptr);
    RECT client;
    GetClientRect(tree, &client);
    if (rect.top < client.top || rect.bottom > client.bottom) Fail("the row is scrolled out of view");
    MapWindowPoints(tree, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    int x = rect.right - 4;
    printf("row %d: back %s frame %s\n", index, ScreenColour(x, (rect.top + rect.bottom) / 2).c_str(),
           ScreenColour(x, rect.top).c_str());
}

// Every visible box of the program other than the main window whose
// condition holds; the first found.
template <typename Condition>
HWND FindBoxWhere(Condition condition)
{
    BoxSearch search = FindBoxes();
    for (int i = 0; i < search.count; ++i)
        if (condition(search.boxes[i])) return search.boxes[i];
    return nullptr;
}

void PressOk(HWND box)
{
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
}

// The common file dialog's file name field: an edit control, or the combo
// box around it.
HWND FileNameField(HWND dialog)
{
    HWND combo = GetDlgItem(dialog, 0x47c);
    return combo ? combo : GetDlgItem(dialog, 0x480);
}

void AnswerSaveDialog(const char* path)
{
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) Fail("bad path %s", path);
    HWND dialog = nullptr;
    WaitFor("the save dialog", [&] { return (dialog = FindBoxWhere(FileNameField)) != nullptr && IsReadyBox(dialog); });
    SendMessageA(FileNameField(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(full));
    PressOk(dialog);
    // The dialog closes, or first asks before replacing the file; any other
    // question of the dialog is an error.
    HWND confirmed = nullptr;
    WaitFor("the save dialog to close", [&] {
        if (!IsWindow(dialog)) return true;
        HWND asked = FindBoxWhere([&](HWND box) { return box != dialog && box != confirmed && GetWindow(box, GW_OWNER) == dialog; });
        if (!asked) return false;
        if (!GetDlgItem(asked, IDYES)) Fail("the save dialog says: %s", WindowText(GetDlgItem(asked, 0xFFFF)).c_str());
        printf("save: replace confirmed\n");
        PostMessageA(asked, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(asked, IDYES)));
        confirmed = asked;
        return false;
    });
    AnswerMessageBox();
}

void AnswerPrintDialog()
{
    HWND box = nullptr;
    WaitFor("the print dialog", [&] { return (box = FindBoxWhere(IsReadyBox)) != nullptr; });
    HWND printers = GetDlgItem(box, 0x473);
    if (printers) {
        // Wide: Wine's dialog holds the names so, and the ANSI message
        // across processes would cut them after the first character.
        wchar_t wide[256] = {};
        LRESULT chosen = SendMessageW(printers, CB_GETCURSEL, 0, 0);
        if (chosen < 0 || SendMessageW(printers, CB_GETLBTEXTLEN, chosen, 0) >= 256 ||
            SendMessageW(printers, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(wide)) < 0)
            Fail("cannot read the chosen printer");
        char name[512] = {};
        WideCharToMultiByte(CP_ACP, 0, wide, -1, name, sizeof name, nullptr, nullptr);
        printf("print: %s\n", name);
    } else {
        printf("box: %s\n", WindowText(box).c_str());
        EnumChildWindows(box, PrintStaticText, 0);
    }
    PressOk(box);
    WaitFor("the box to close", [&] { return !IsWindow(box); });
    // Back in the program's loop, or in that of the box that follows.
    Deliver(mainWindow, WM_NULL, 0, 0);
    if (FindProgramWindow(0xFFFF)) AnswerMessageBox();
}

void PrintFile(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (!file) {
        printf("file: missing\n");
        return;
    }
    std::string bytes;
    char chunk[4096];
    for (size_t count; (count = fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, count);
    fclose(file);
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

void PrintFolder(const char* path)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((std::string(path) + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        printf("folder: missing\n");
        return;
    }
    std::set<std::string> names;
    do {
        if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0) names.insert(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::string shown;
    for (const std::string& name : names) shown += " " + name;
    printf("folder:%s\n", names.empty() ? " empty" : shown.c_str());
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
        if (equals == std::string::npos || equals == 0) continue;
        std::string value = entry.substr(equals + 1);
        SetEnvironmentVariableA(entry.substr(0, equals).c_str(), value.empty() ? nullptr : value.c_str());
    }
}

DWORD stopwatchStart;

void Run(const std::string& line)
{
    char command[64] = {}, argument[512] = {};
    sscanf(line.c_str(), "%63s %511[^\n]", command, argument);
    int number = static_cast<int>(strtol(argument, nullptr, 0));
    if (strcmp(command, "wait") == 0) {
        WaitFor("the main window", [] {
            mainWindow = FindProgramWindow(1018);
            return mainWindow && IsWindowVisible(mainWindow) && WindowText(mainWindow).find(": ") == std::string::npos;
        });
    } else if (strcmp(command, "title") == 0) {
        NeedMainWindow();
        printf("title: %s\n", WindowText(mainWindow).c_str());
    } else if (strcmp(command, "titles") == 0) {
        PrintTitles();
    } else if (strcmp(command, "text") == 0) {
        NeedMainWindow();
        printf("text %d: %s\n", number, WindowText(GetDlgItem(mainWindow, number)).c_str());
    } else if (strcmp(command, "tree") == 0) {
        DumpTree();
    } else if (strcmp(command, "menu") == 0) {
        PrintMenuState(number);
    } else if (strcmp(command, "command") == 0) {
        NeedMainWindow();
        Deliver(mainWindow, WM_COMMAND, MAKEWPARAM(number, 0), 0);
    } else if (strcmp(command, "key") == 0) {
        PressKey(argument);
    } else if (strcmp(command, "devchange") == 0) {
        NeedMainWindow();
        Deliver(mainWindow, WM_DEVICECHANGE, argument[0] ? number : DBT_DEVNODES_CHANGED, 0);
    } else if (strcmp(command, "devchange-early") == 0) {
        HWND dialog = nullptr;
        WaitFor("the main dialog, shown or not", [&] { return (dialog = FindProgramWindow(1018)) != nullptr; });
        Deliver(dialog, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    } else if (strcmp(command, "messagebox") == 0) {
        AnswerMessageBox();
    } else if (strcmp(command, "box") == 0) {
        AnswerBox();
    } else if (strcmp(command, "boxes") == 0) {
        NeedMainWindow();
        Deliver(mainWindow, WM_NULL, 0, 0);
        printf("boxes: %d\n", FindBoxes().count);
    } else if (strcmp(command, "keys") == 0) {
        SetKeys(argument);
    } else if (strcmp(command, "rdblclk") == 0) {
        RightDoubleClick(argument);
    } else if (strcmp(command, "repaint") == 0) {
        NeedMainWindow();
        InvalidateRect(mainWindow, nullptr, TRUE);
        Deliver(mainWindow, WM_NULL, 0, 0);
    } else if (strcmp(command, "painted") == 0) {
        NeedMainWindow();
        WaitFor("the main window to be repainted",
                [] { return !AskProbe(UI_PROBE_UPDATE_PENDING, reinterpret_cast<WPARAM>(mainWindow), 0); });
    } else if (strcmp(command, "close") == 0) {
        NeedMainWindow();
        PostMessageA(mainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
        WaitForExit();
    } else if (strcmp(command, "exit") == 0) {
        WaitForExit();
    } else if (strcmp(command, "devices") == 0) {
        ReplaceDevices(argument);
    } else if (strcmp(command, "trace") == 0) {
        PrintTrace();
    } else if (strcmp(command, "expand") == 0) {
        ExpandTree();
    } else if (strcmp(command, "select") == 0) {
        SelectItem(number);
    } else if (strcmp(command, "row") == 0) {
        PrintRowColours(number);
    } else if (strcmp(command, "resize") == 0) {
        NeedMainWindow();
        int width = 0, height = 0;
        sscanf(argument, "%d %d", &width, &height);
        RECT rect;
        GetWindowRect(mainWindow, &rect);
        int left = (rect.left + rect.right - width) / 2, top = (rect.top + rect.bottom - height) / 2;
        SetWindowPos(mainWindow, nullptr, left > 0 ? left : 0, top > 0 ? top : 0, width, height, SWP_NOZORDER);
        Deliver(mainWindow, WM_NULL, 0, 0);
    } else if (strcmp(command, "rect") == 0) {
        NeedMainWindow();
        RECT rect;
        GetWindowRect(mainWindow, &rect);
        printf("rect: %ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    } else if (strcmp(command, "waitfile") == 0) {
        WaitFor(argument, [&] { return GetFileAttributesA(argument) != INVALID_FILE_ATTRIBUTES; });
    } else if (strcmp(command, "stopwatch") == 0) {
        DWORD now = GetTickCount();
        printf("stopwatch: %lu\n", now - stopwatchStart);
        stopwatchStart = now;
    } else if (strcmp(command, "save") == 0) {
        AnswerSaveDialog(argument);
    } else if (strcmp(command, "print") == 0) {
        NeedMainWindow();
        AnswerPrintDialog();
    } else if (strcmp(command, "file") == 0) {
        PrintFile(argument);
    } else if (strcmp(command, "folder") == 0) {
        PrintFolder(argument);
    } else if (strcmp(command, "sleep") == 0) {
        Sleep(number);
    } else {
        Fail("unknown command %s", command);
    }
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: ui_driver PROGRAM SCRIPT [ARGUMENT...]\n");
        return 2;
    }
    FILE* script = fopen(argv[2], "r");
    if (!script) {
        fprintf(stderr, "ui_driver: cannot read %s\n", argv[2]);
        return 2;
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::string commandLine = std::string("\"") + argv[1] + "\"";
    for (int i = 3; i < argc; ++i) commandLine += std::string(" \"") + argv[i] + "\"";
    DWORD flags = 0;
    if (argc > 3) {
        flags = DETACHED_PROCESS;
        startup.dwFlags = STARTF_USESTDHANDLES;  // all three null
    }
    SetProgramEnvironment();
    stopwatchStart = GetTickCount();
    if (!CreateProcessA(argv[1], &commandLine[0], nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &program)) {
        fprintf(stderr, "ui_driver: cannot start %s (error %lu)\n", argv[1], GetLastError());
        return 2;
    }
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
    if (WaitForSingleObject(program.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(program.hProcess, 3);
    return 0;
}
