/*
 * Reads and steers the main window's tree control from the driver's process by sending messages to
 * it. Items are addressed by their position in WalkTree's display order, which counts the children
 * of collapsed items too. The tree can only write an item's text into memory of its own process,
 * so PrintTree sets up a RemoteBuffer there, fills it with WriteProcessMemory, has TVM_GETITEMA
 * fill it, and reads it back. Each public function first obtains the tree through Tree, so each of
 * them fails when the main window is not up.
 */
#include "tests/e2e/tree_reader.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/e2e/driven_program.h"
#include "tests/e2e/ui_probe.h"

namespace ui_driver {

namespace {

// Dialog control ID of the tree; ui_driver.cpp uses the same value for the same control.
const int TreeId = 1018;

HWND Tree()
{
    NeedMainWindow();
    HWND tree = GetDlgItem(mainWindow, TreeId);
    if (!tree) Fail("no tree control");
    return tree;
}

// Counts every item in display order, so index 0 is the first top-level item. A negative index or
// one past the last item leaves chosen null and fails.
HTREEITEM ItemAt(HWND tree, int index)
{
    HTREEITEM chosen = nullptr;
    int position = 0;
    WalkTree(tree, [&](HTREEITEM item, int) {
        // The walk does not stop at the match; position keeps counting the rest, which is
        // harmless.
        if (position++ == index) chosen = item;
    });
    if (!chosen) Fail("no such tree item");
    return chosen;
}

// Reads one pixel of the whole screen in screen coordinates and formats it as red, green, blue in
// lowercase hex; a COLORREF of 0x0000FF (pure red) prints "ff0000".
std::string ScreenColour(int x, int y)
{
    HDC screen = GetDC(nullptr);
    COLORREF colour = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    char text[16];
    snprintf(text, sizeof text, "%02x%02x%02x", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    return text;
}

}  // namespace

void PrintTree(bool withStyle)
{
    HWND tree = Tree();
    // The item and its text buffer live in the program, where the tree
    // writes them.
    struct Remote {
        TVITEMA item;
        char text[600];
    };
    // One block holds both the item and its text, so pszText can hold remoteItem->text, an address
    // valid inside the program's process.
    RemoteBuffer remote(sizeof(Remote));
    auto* remoteItem = static_cast<Remote*>(remote.address);
    if (!SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)) printf("tree: empty\n");
    WalkTree(tree, [&](HTREEITEM item, int depth) {
        // The whole block is rewritten for each item, so the mask and the text pointer are reset
        // even if the previous call changed them.
        Remote local = {};
        local.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_TEXT | TVIF_STATE;
        local.item.stateMask = TVIS_BOLD;
        local.item.hItem = item;
        local.item.pszText = remoteItem->text;
        local.item.cchTextMax = sizeof local.text;
        WriteProcessMemory(program.hProcess, remoteItem, &local, sizeof local, nullptr);
        if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&remoteItem->item))) Fail("cannot read a tree item");
        ReadProcessMemory(program.hProcess, remoteItem, &local, sizeof local, nullptr);
        // Ends the text even when the label filled all 600 bytes.
        local.text[sizeof local.text - 1] = '\0';
        const char* style = !withStyle ? "" : (local.item.state & TVIS_BOLD) ? "bold " : "plain ";
        printf("%d %lld %s%s\n", depth, static_cast<long long>(local.item.lParam), style, local.text);
    });
}

void ExpandTree()
{
    HWND tree = Tree();
    // Expanding during the walk is harmless, because TVGN_CHILD finds children whether or not
    // their parent is expanded.
    WalkTree(tree, [&](HTREEITEM item, int) { SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item)); });
}

void SelectItem(int index)
{
    HWND tree = Tree();
    HTREEITEM chosen = ItemAt(tree, index);
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(chosen));
    SendMessageA(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(chosen));
}

// The colours near the row's right end: inside it and on its top edge.
void PrintRowColours(int index)
{
    HWND tree = Tree();
    // Both the main window and the tree must have no pending update, so the screen shows their
    // latest paint before pixels are read.
    for (HWND window : {mainWindow, tree})
        WaitFor("the window to be repainted", [&] { return !AskProbe(UI_PROBE_UPDATE_PENDING, reinterpret_cast<WPARAM>(window), 0); });
    HTREEITEM chosen = ItemAt(tree, index);
    // TVM_GETITEMRECT takes the item in the rectangle it fills.
    RemoteBuffer remote(sizeof(RECT));
    RECT rect = {};
    // The handle's bytes go into the start of the rectangle, which is where TVM_GETITEMRECT reads
    // the item.
    memcpy(&rect, &chosen, sizeof chosen);
    WriteProcessMemory(program.hProcess, remote.address, &rect, sizeof rect, nullptr);
    // FALSE asks for the full row width rather than the text alone; a row that is not visible
    // fails.
    if (!SendMessageA(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(remote.address))) Fail("the row is not visible");
    ReadProcessMemory(program.hProcess, remote.address, &rect, sizeof rect, nullptr);
    RECT client;
    GetClientRect(tree, &client);
    // A partly clipped row fails too, since a pixel taken there could belong to another window.
    if (rect.top < client.top || rect.bottom > client.bottom) Fail("the row is scrolled out of view");
    MapWindowPoints(tree, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    // Four pixels in from the right end; "back" is taken at the row's vertical middle and "frame"
    // on its top line.
    int x = rect.right - 4;
    printf("row %d: back %s frame %s\n", index, ScreenColour(x, (rect.top + rect.bottom) / 2).c_str(),
           ScreenColour(x, rect.top).c_str());
}

}  // namespace ui_driver
