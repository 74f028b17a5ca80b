// Bench tool, not part of the product: the least a Win32 program does to
// show a dialog, built with the same toolchain and flags as Halvane64. The
// start-up benchmark (bench/startup_wine.sh) times it against the program.
// Its one control has the tree's ID, so the UI driver finds it as it finds
// the program's main window (a static text answers the driver's count of
// tree items with 0); the system close ends it.
//
// Built a second time as the tree dialog (TREE_DIALOG): the same with the
// version 6 common controls started as the program starts them and an empty
// tree view for its control, the floor under any program with such a tree.
#include <windows.h>
#ifdef TREE_DIALOG
#include <commctrl.h>
#endif

namespace {

INT_PTR CALLBACK TinyDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) EndDialog(dialog, 1);
    return FALSE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
#ifdef TREE_DIALOG
    INITCOMMONCONTROLSEX controls = {sizeof controls, 0xFFFF};
    InitCommonControlsEx(&controls);
#endif
    return static_cast<int>(DialogBoxParamA(instance, MAKEINTRESOURCEA(100), nullptr, TinyDialogProc, 0));
}
