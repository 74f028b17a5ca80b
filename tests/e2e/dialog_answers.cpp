#include "tests/e2e/dialog_answers.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/e2e/driven_program.h"
#include "tests/e2e/window_finder.h"

namespace ui_driver {

namespace {

const int MessageTextId = 0xFFFF;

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

void Press(HWND box, int button)
{
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
}

// The common file dialog's file name field: an edit control, or the combo
// box around it.
HWND FileNameField(HWND dialog)
{
    HWND combo = GetDlgItem(dialog, 0x47c);
    return combo ? combo : GetDlgItem(dialog, 0x480);
}

}  // namespace

void AnswerMessageBox()
{
    HWND box = nullptr;
    WaitFor("a message box", [&] { return (box = FindProgramWindow(MessageTextId)) != nullptr && IsReadyBox(box); });
    printf("messagebox: %s\n", WindowText(box).c_str());
    PrintLines(WindowText(GetDlgItem(box, MessageTextId)));
    Press(box, IDOK);
    WaitFor("the message box to close", [&] { return !IsWindow(box); });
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
    Press(box, IDOK);
    WaitFor("the box to close", [&] { return !IsWindow(box); });
}

void AnswerSaveDialog(const char* path)
{
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) Fail("bad path %s", path);
    HWND dialog = nullptr;
    WaitFor("the save dialog", [&] { return (dialog = FindBoxWhere(FileNameField)) != nullptr && IsReadyBox(dialog); });
    SendMessageA(FileNameField(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(full));
    Press(dialog, IDOK);
    // The dialog closes, or first asks before replacing the file; any other
    // question of the dialog is an error.
    HWND confirmed = nullptr;
    WaitFor("the save dialog to close", [&] {
        if (!IsWindow(dialog)) return true;
        HWND asked = FindBoxWhere([&](HWND box) { return box != dialog && box != confirmed && GetWindow(box, GW_OWNER) == dialog; });
        if (!asked) return false;
        if (!GetDlgItem(asked, IDYES)) Fail("the save dialog says: %s", WindowText(GetDlgItem(asked, MessageTextId)).c_str());
        printf("save: replace confirmed\n");
        Press(asked, IDYES);
        confirmed = asked;
        return false;
    });
    AnswerMessageBox();
}

void AnswerPrintDialog()
{
    NeedMainWindow();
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
    Press(box, IDOK);
    WaitFor("the box to close", [&] { return !IsWindow(box); });
    // Back in the program's loop, or in that of the box that follows.
    Deliver(mainWindow, WM_NULL, 0, 0);
    if (FindProgramWindow(MessageTextId)) AnswerMessageBox();
}

}  // namespace ui_driver
