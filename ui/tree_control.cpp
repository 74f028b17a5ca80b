#include "ui/tree_control.h"

#include <cstdlib>

#include "catalogue/device_registry.h"
#include "ui/display_scale.h"

namespace {

const COLORREF Black = RGB(0, 0, 0);
const COLORREF White = RGB(255, 255, 255);
const COLORREF LightGrey = RGB(225, 225, 225);
const COLORREF DarkGrey = RGB(89, 89, 89);
const COLORREF LightRed = RGB(255, 225, 225);
const COLORREF Red = RGB(255, 89, 89);
// Extra height of a row, and the width of the lines, at 96 dpi.
const int RowPadding = 6;
const int LineWidth = 1;

HBRUSH SolidBrush(COLORREF colour)
{
    LOGBRUSH brush = {BS_SOLID, colour, 0};
    return CreateBrushIndirect(&brush);
}

// The drawing state of the program's one tree. The subclass procedures run
// on every message of the dialog and the tree; looking the state up in the
// window property there would cost a request to the window server each
// time under Wine (thousands in a rescan), and comctl32's SetWindowSubclass
// keeps its reference data in a window property too. The property is still
// set on both windows for whoever inspects them.
TreeDrawState* drawState = nullptr;

LPARAM ItemValue(HWND tree, HTREEITEM item)
{
    TVITEMA tvItem = {};
    tvItem.mask = TVIF_HANDLE | TVIF_PARAM;
    tvItem.hItem = item;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tvItem));
    return tvItem.lParam;
}

// A one-pixel pen at 96 dpi; wider at higher DPI, kept inside the outlined
// rectangle so that rows do not paint over each other.
HPEN LinePen(COLORREF colour, UINT dpi)
{
    const int width = ScaleToDpi(LineWidth, dpi);
    return width > 1 ? CreatePen(PS_INSIDEFRAME, width, colour) : CreatePen(PS_SOLID, 0, colour);
}

// The pens, colours and brushes for dpi and the theme; the previous ones are
// released (none is selected into a device context between paints).
void MakeDrawingObjects(TreeDrawState& state, UINT dpi, bool highContrast)
{
    for (HGDIOBJ old : {static_cast<HGDIOBJ>(state.normalPen), static_cast<HGDIOBJ>(state.focusPen),
                        static_cast<HGDIOBJ>(state.framePen), static_cast<HGDIOBJ>(state.normalBrush),
                        static_cast<HGDIOBJ>(state.focusBrush), static_cast<HGDIOBJ>(state.markedBrush),
                        static_cast<HGDIOBJ>(state.markedFocusBrush)})
        if (old) DeleteObject(old);
    // A high-contrast theme's own colours; marked rows are told apart by
    // their bold text there, not by colour.
    COLORREF back = highContrast ? GetSysColor(COLOR_WINDOW) : LightGrey;
    COLORREF focusBack = highContrast ? GetSysColor(COLOR_HIGHLIGHT) : DarkGrey;
    state.normalText = highContrast ? GetSysColor(COLOR_WINDOWTEXT) : Black;
    state.focusText = highContrast ? GetSysColor(COLOR_HIGHLIGHTTEXT) : White;
    state.normalBack = back;
    state.focusBack = focusBack;
    state.markedBack = highContrast ? back : LightRed;
    state.markedFocusBack = highContrast ? focusBack : Red;
    state.normalPen = LinePen(back, dpi);
    state.focusPen = LinePen(focusBack, dpi);
    state.framePen = LinePen(highContrast ? back : White, dpi);
    state.normalBrush = SolidBrush(state.normalBack);
    state.focusBrush = SolidBrush(state.focusBack);
    state.markedBrush = SolidBrush(state.markedBack);
    state.markedFocusBrush = SolidBrush(state.markedFocusBack);
}

// TVIF_STATE part of an item that shows its mark in bold (high contrast).
void SetBoldMark(TVITEMA& item, bool bold)
{
    item.mask |= TVIF_STATE;
    item.stateMask |= TVIS_BOLD;
    item.state = bold ? (item.state | TVIS_BOLD) : (item.state & ~static_cast<UINT>(TVIS_BOLD));
}

}  // namespace

TreeControl::TreeControl(HWND dialogWindow, int32_t id)
    : dialog(dialogWindow), tree(GetDlgItem(dialogWindow, id)), controlId(id)
{
    // Without the drawing state the tree stays an ordinary tree view.
    SetUpDrawing();
    LRESULT height = SendMessageA(tree, TVM_GETITEMHEIGHT, 0, 0);
    SendMessageA(tree, TVM_SETITEMHEIGHT, static_cast<WPARAM>(height + 6), 0);
}

bool TreeControl::SetUpDrawing()
{
    // The procedures serve one tree: a second one stays an ordinary tree view.
    if (drawState) return false;
    auto* state = static_cast<TreeDrawState*>(calloc(1, sizeof(TreeDrawState)));
    if (!state) return false;
    state->controlId = controlId;
    MakeDrawingObjects(*state, dpi, highContrast);
    SetPropA(dialog, TREE_DRAW_STATE_PROPERTY, state);
    SetPropA(tree, TREE_DRAW_STATE_PROPERTY, state);
    drawState = state;
    state->previousDialogProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DialogSubclassProc)));
    state->previousTreeProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TreeSubclassProc)));
    return true;
}

void TreeControl::SetLook(UINT newDpi)
{
    dpi = newDpi;
    highContrast = HighContrastOn();
    if (TreeDrawState* state = static_cast<TreeDrawState*>(GetPropA(tree, TREE_DRAW_STATE_PROPERTY)))
        MakeDrawingObjects(*state, dpi, highContrast);
    // The control's own height for its current font (-1), then the padding.
    SendMessageA(tree, TVM_SETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    LRESULT height = SendMessageA(tree, TVM_GETITEMHEIGHT, 0, 0);
    SendMessageA(tree, TVM_SETITEMHEIGHT, static_cast<WPARAM>(height + ScaleToDpi(RowPadding, dpi)), 0);
    // Every item, children before the next sibling.
    auto next = [this](HTREEITEM item, UINT relation) {
        return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
    };
    for (HTREEITEM item = next(nullptr, TVGN_ROOT); item;) {
        TVITEMA tvItem = {};
        tvItem.mask = TVIF_HANDLE | TVIF_PARAM;
        tvItem.hItem = item;
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tvItem));
        SetBoldMark(tvItem, highContrast && tvItem.lParam == TreeItemMarked);
        SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tvItem));
        HTREEITEM following = next(item, TVGN_CHILD);
        while (!following && item) {
            following = next(item, TVGN_NEXT);
            if (!following) item = next(item, TVGN_PARENT);
        }
        item = following;
    }
    InvalidateRect(tree, nullptr, TRUE);
}

void TreeControl::Clear()
{
    LONG style = GetWindowLongA(tree, GWL_STYLE);
    SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    SetWindowLongA(tree, GWL_STYLE, style);
}

void TreeControl::SetDrawing(bool on)
{
    SendMessageA(tree, WM_SETREDRAW, on ? TRUE : FALSE, 0);
    if (on) InvalidateRect(tree, nullptr, TRUE);
}

HTREEITEM TreeControl::InsertItem(const char* text, HTREEITEM parent, const DeviceNode* node)
{
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = parent ? TVI_LAST : TVI_ROOT;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<char*>(text);
    insert.item.lParam = TreeItemOrdinary;
    if (node && !node->installed) {
        insert.item.lParam = TreeItemMarked;
        if (highContrast) SetBoldMark(insert.item, true);
        if (parent) {
            TVITEMA parentItem = {};
            parentItem.mask = TVIF_HANDLE | TVIF_PARAM;
            parentItem.hItem = parent;
            SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&parentItem));
            parentItem.lParam = TreeItemMarked;
            if (highContrast) SetBoldMark(parentItem, true);
            SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&parentItem));
        }
    }
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

LRESULT CALLBACK DialogSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    TreeDrawState* state = drawState;
    if (message != WM_NOTIFY) return CallWindowProcA(state->previousDialogProc, window, message, wParam, lParam);
    // The dialog procedure handles no notifications: everything but the
    // tree's custom drawing is answered with 0 here.
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (static_cast<int32_t>(wParam) == state->controlId && header && header->code == static_cast<UINT>(NM_CUSTOMDRAW))
        return OnCustomDraw(header->hwndFrom, reinterpret_cast<NMTVCUSTOMDRAW*>(lParam));
    return 0;
}

LRESULT CALLBACK TreeSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    TreeDrawState* state = drawState;
    if (message == WM_SIZE) InvalidateRect(window, nullptr, TRUE);
    else if (message == WM_HSCROLL) InvalidateRect(window, nullptr, FALSE);
    return CallWindowProcA(state->previousTreeProc, window, message, wParam, lParam);
}

LRESULT OnCustomDraw(HWND tree, NMTVCUSTOMDRAW* draw)
{
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT: {
        TreeDrawState* state = drawState;
        RECT row = draw->nmcd.rc;
        bool marked = ItemValue(tree, reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec)) == TreeItemMarked;
        bool focused = (draw->nmcd.uItemState & CDIS_FOCUS) != 0;
        HPEN pen = focused ? state->focusPen : state->normalPen;
        HBRUSH brush;
        if (focused) {
            draw->clrText = state->focusText;
            draw->clrTextBk = marked ? state->markedFocusBack : state->focusBack;
            brush = marked ? state->markedFocusBrush : state->focusBrush;
        } else {
            draw->clrText = state->normalText;
            draw->clrTextBk = marked ? state->markedBack : state->normalBack;
            brush = marked ? state->markedBrush : state->normalBrush;
        }
        SelectObject(draw->nmcd.hdc, pen);
        SelectObject(draw->nmcd.hdc, brush);
        FillRect(draw->nmcd.hdc, &row, brush);
        return CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT;
    }
    case CDDS_ITEMPOSTPAINT: {
        const RECT& row = draw->nmcd.rc;
        SelectObject(draw->nmcd.hdc, drawState->framePen);
        SelectObject(draw->nmcd.hdc, GetStockObject(NULL_BRUSH));
        Rectangle(draw->nmcd.hdc, row.left, row.top, row.right, row.bottom);
        return CDRF_DODEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}
