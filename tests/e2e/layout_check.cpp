#include "tests/e2e/layout_check.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/e2e/driven_program.h"
#include "tests/e2e/ui_probe.h"

namespace ui_driver {

namespace {

std::string ClassOf(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// A static that shows text (not a picture, frame or owner-drawn item), or a
// group box, whose caption sits on its frame between two indents.
bool ShowsText(HWND control, bool& groupBox)
{
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    const std::string name = ClassOf(control);
    groupBox = _stricmp(name.c_str(), "Button") == 0 && (style & BS_TYPEMASK) == BS_GROUPBOX;
    if (groupBox) return true;
    if (_stricmp(name.c_str(), "Static") != 0) return false;
    switch (style & SS_TYPEMASK) {
    case SS_LEFT: case SS_CENTER: case SS_RIGHT: case SS_SIMPLE: case SS_LEFTNOWORDWRAP: return true;
    default: return false;
    }
}

}  // namespace

void CheckLayout()
{
    NeedMainWindow();
    RECT client;
    GetClientRect(mainWindow, &client);
    int inside = 0, fitting = 0, texts = 0;
    for (HWND control = GetWindow(mainWindow, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(control);
        RECT rect;
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, mainWindow, reinterpret_cast<POINT*>(&rect), 2);
        if (rect.left >= 0 && rect.top >= 0 && rect.right <= client.right && rect.bottom <= client.bottom) ++inside;
        else
            printf("outside: %d at %ld %ld %ld %ld, client %ld x %ld\n", id, rect.left, rect.top, rect.right, rect.bottom,
                   client.right, client.bottom);

        bool groupBox = false;
        if (!ShowsText(control, groupBox) || GetWindowTextLengthA(control) == 0) continue;
        ++texts;
        const DWORD_PTR extent = AskProbe(UI_PROBE_TEXT_EXTENT, reinterpret_cast<WPARAM>(control), 0);
        const int width = LOWORD(extent), height = HIWORD(extent);
        RECT area;
        GetClientRect(control, &area);
        // A group box's caption is indented by about half a line at each end.
        const int room = groupBox ? area.right - height : area.right;
        if (width <= room && height <= area.bottom) {
            ++fitting;
            continue;
        }
        char text[256] = {};
        GetWindowTextA(control, text, sizeof text);
        printf("too long: %d \"%s\" %d x %d pixels in %d x %ld\n", id, text, width, height, room, area.bottom);
    }
    printf("layout: %d controls inside the client area\n", inside);
    printf("texts: %d fit their controls\n", fitting);
    if (fitting != texts) printf("texts: %d do not\n", texts - fitting);
}

}  // namespace ui_driver
