// The device tree: a standard tree-view control with its own flat look.
// Rows are filled by focus and mark, framed in white, and 6 pixels (at 96
// dpi; scaled with the DPI) taller than the control's default. In a
// high-contrast theme the rows take the theme's colours and a marked item is
// drawn in bold instead of light red. Custom drawing is done by subclassing
// both the dialog (to catch NM_CUSTOMDRAW) and the tree (to repaint on
// size/scroll).
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <cstdint>

struct DeviceNode;

// Item values: what a tree item's lParam means.
enum : LPARAM { TreeItemMarked = 0, TreeItemOrdinary = 1 };

// Name of the window property holding the drawing state on both windows.
#define TREE_DRAW_STATE_PROPERTY "OrvelLibraryGuiTreeview"

struct TreeDrawState {
    HPEN normalPen;
    HPEN focusPen;
    COLORREF normalText;
    COLORREF focusText;
    COLORREF normalBack;
    COLORREF focusBack;
    COLORREF markedBack;
    COLORREF markedFocusBack;
    HBRUSH normalBrush;
    HBRUSH focusBrush;
    HBRUSH markedBrush;
    HBRUSH markedFocusBrush;
    HPEN framePen;  // the outline between rows
    WNDPROC previousDialogProc;
    WNDPROC previousTreeProc;
    int32_t controlId;
};

class TreeControl {
public:
    // Wraps dialog item controlId of dialog. Lives until the process ends:
    // the subclassing, pens and brushes are never undone.
    TreeControl(HWND dialog, int32_t controlId);

    // Deletes every item; the control's style word is kept.
    void Clear();
    // Pens, colours and row height for dpi and the current theme (normal or
    // high contrast); called again when either changes. At 96 dpi in the
    // normal theme the tree looks as it did before the first call.
    void SetLook(UINT dpi);
    // Drawing off while the tree is refilled, so the control repaints once
    // for the whole fill instead of once per inserted item; turning it back
    // on repaints the whole control.
    void SetDrawing(bool on);

    // Appends an item under parent (a top-level item when parent is null).
    // A node that is not installed marks the item and its parent. Returns
    // the new item, or null when the control refuses it.
    HTREEITEM InsertItem(const char* text, HTREEITEM parent, const DeviceNode* node);

    HWND dialog;
    HWND tree;
    int32_t controlId;
    UINT dpi = USER_DEFAULT_SCREEN_DPI;
    bool highContrast = false;  // marked items in bold, rows in the theme's colours

private:
    bool SetUpDrawing();
};

LRESULT CALLBACK DialogSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TreeSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnCustomDraw(HWND tree, NMTVCUSTOMDRAW* draw);
