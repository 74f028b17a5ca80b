// The UI driver's probe, loaded into the program under test: answers
// questions that Wine does not let another process ask (menu states,
// pending repaints).
#pragma once

#define UI_PROBE_CLASS "HalvaneUiProbe"
// wParam: a window, lParam: a command id. Result: GetMenuState of that
// command in the window's menu, or UI_PROBE_MISSING.
#define UI_PROBE_MENU_STATE (WM_APP + 1)
#define UI_PROBE_MISSING 0xFFFFFFFFu
// wParam: a window. Result: non-zero while the window has an update region.
#define UI_PROBE_UPDATE_PENDING (WM_APP + 2)
