// Finding the program's windows: its dialogs by a child they hold, and the
// boxes it shows over the main window.
#pragma once

#include <windows.h>

namespace ui_driver {

// The program's dialog (class #32770) that holds a child with this id: 1018
// the main window's tree, 0xFFFF a message box's text.
HWND FindProgramWindow(int childId);

// A dialog box is visible only once WM_INITDIALOG has returned; visible, it
// is ready once its thread answers a sent message.
bool IsReadyBox(HWND box);

// The program's visible dialogs other than the main window (at most 16).
struct BoxSearch {
    HWND boxes[16];
    int count;
};
BoxSearch FindBoxes();

// The first of those for which condition holds, or null.
template <typename Condition>
HWND FindBoxWhere(Condition condition)
{
    BoxSearch search = FindBoxes();
    for (int i = 0; i < search.count; ++i)
        if (condition(search.boxes[i])) return search.boxes[i];
    return nullptr;
}

}  // namespace ui_driver
