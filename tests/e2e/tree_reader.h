// Reading and steering the main window's tree from the driver's process: its
// items in display order, their texts and values, and the colours of a row
// on screen.
#pragma once

#include <windows.h>
#include <commctrl.h>

namespace ui_driver {

// Every item in display order, children before the next sibling; visit
// takes the item and its depth (0 for the top level).
template <typename Visit>
void WalkTree(HWND tree, Visit visit)
{
    auto next = [tree](HTREEITEM item, UINT relation) {
        return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
    };
    HTREEITEM item = next(nullptr, TVGN_ROOT);
    int depth = 0;
    while (item) {
        visit(item, depth);
        HTREEITEM following = next(item, TVGN_CHILD);
        if (following) {
            ++depth;
        } else {
            while (item && !(following = next(item, TVGN_NEXT))) {
                item = next(item, TVGN_PARENT);
                --depth;
            }
        }
        item = following;
    }
}

// One line per item, "DEPTH VALUE LABEL" ("DEPTH VALUE STYLE LABEL" with
// withStyle: bold or plain), or "tree: empty".
void PrintTree(bool withStyle = false);
void ExpandTree();
void SelectItem(int index);
// "row N: back RRGGBB frame RRGGBB" for the Nth visible row.
void PrintRowColours(int index);

}  // namespace ui_driver
