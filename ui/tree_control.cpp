#include "ui/tree_control.h"

#include <cstdlib>

#include "catalogue/device_registry.h"

namespace {

const COLORREF Black = RGB(0, 0, 0);
const COLORREF White = RGB(255, 255, 255);
const COLORREF LightGrey = RGB(225, 225, 225);
const COLORREF DarkGrey = RGB(89, 89, 89);
const COLORREF LightRed = RGB(255, 225, 225);
const COLORREF Red = RGB(255, 89, 89);

HBRUSH SolidBrush(COLORREF colour)
{
    LOGBRUSH brush = {BS_SOLID, colour, 0};
    return CreateBrushIndirect(&brush);
}

TreeDrawState* DrawState(HWND window)
{
    return static_cast<TreeDrawState*>(GetPropA(window, TREE_DRAW_STATE_PROPERTY));
}

LPARAM ItemValue(HWND tree, HTREEITEM item)
{
    TVITEMA tvItem = {};
    tvItem.mask = TVIF_HANDLE | TVIF_PARAM;
    tvItem.hItem = item;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tvItem));
    return tvItem.lParam;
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
    auto* state = static_cast<TreeDrawState*>(calloc(1, sizeof(TreeDrawState)));
    if (!state) return false;
    state->controlId = controlId;
    state->normalPen = CreatePen(PS_SOLID, 0, LightGrey);
    state->focusPen = CreatePen(PS_SOLID, 0, DarkGrey);
    state->normalText = Black;
    state->focusText = White;
    state->normalBack = LightGrey;
    state->focusBack = DarkGrey;
    state->markedBack = LightRed;
    state->markedFocusBack = Red;
    state->normalBrush = SolidBrush(LightGrey);
    state->focusBrush = SolidBrush(DarkGrey);
    state->markedBrush = SolidBrush(LightRed);
    state->markedFocusBrush = SolidBrush(Red);
    SetPropA(dialog, TREE_DRAW_STATE_PROPERTY, state);
    SetPropA(tree, TREE_DRAW_STATE_PROPERTY, state);
    state->previousDialogProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DialogSubclassProc)));
    state->previousTreeProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TreeSubclassProc)));
    return true;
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
        if (parent) {
            TVITEMA parentItem = {};
            parentItem.mask = TVIF_HANDLE | TVIF_PARAM;
            parentItem.hItem = parent;
            SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&parentItem));
            parentItem.lParam = TreeItemMarked;
            SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&parentItem));
        }
    }
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

LRESULT CALLBACK DialogSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    TreeDrawState* state = DrawState(window);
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
    TreeDrawState* state = DrawState(window);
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
        TreeDrawState* state = DrawState(tree);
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
        SelectObject(draw->nmcd.hdc, GetStockObject(WHITE_PEN));
        SelectObject(draw->nmcd.hdc, GetStockObject(NULL_BRUSH));
        Rectangle(draw->nmcd.hdc, row.left, row.top, row.right, row.bottom);
        return CDRF_DODEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}
