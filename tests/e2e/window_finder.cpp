#include "tests/e2e/window_finder.h"

#include <cstring>

#include "tests/e2e/driven_program.h"

namespace ui_driver {

namespace {

struct Search {
    HWND found;
    int childId;
};

bool IsDialog(HWND window)
{
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    return strcmp(className, "#32770") == 0;
}

BOOL CALLBACK FindTopLevel(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<Search*>(parameter);
    if (IsOwnWindow(window) && IsDialog(window) && GetDlgItem(window, search->childId)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindBox(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<BoxSearch*>(parameter);
    if (window != mainWindow && IsOwnWindow(window) && IsWindowVisible(window) && IsDialog(window) && search->count < 16)
        search->boxes[search->count++] = window;
    return TRUE;
}

}  // namespace

HWND FindProgramWindow(int childId)
{
    Search search = {nullptr, childId};
    EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Before WM_INITDIALOG has returned a message box has neither its caption
// nor its text, and the buttons it does not use are still there.
bool IsReadyBox(HWND box)
{
    DWORD_PTR result;
    return IsWindowVisible(box) && SendMessageTimeoutA(box, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result);
}

BoxSearch FindBoxes()
{
    BoxSearch search = {};
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    return search;
}

}  // namespace ui_driver
