// The UI driver's probe, loaded into the program under test: answers
// questions that Wine does not let another process ask (menu states,
// pending repaints) and records what no one can ask afterwards (the texts a
// window had while the program was busy).
#pragma once

#define UI_PROBE_CLASS "HalvaneUiProbe"
// wParam: a window, lParam: a command id. Result: GetMenuState of that
// command in the window's menu, or UI_PROBE_MISSING.
#define UI_PROBE_MENU_STATE (WM_APP + 1)
#define UI_PROBE_MISSING 0xFFFFFFFFu
// wParam: a window. Result: non-zero while the window has an update region.
#define UI_PROBE_UPDATE_PENDING (WM_APP + 2)
// wParam: a window. From now on every text set on that window (WM_SETTEXT)
// is recorded, one line each.
#define UI_PROBE_WATCH_TEXTS (WM_APP + 3)
// Result: the address of the recorded texts in the program (a NUL-terminated
// string, at most UI_PROBE_TEXTS_SIZE bytes), which the caller reads with
// ReadProcessMemory before asking again; the record starts anew.
#define UI_PROBE_TAKE_TEXTS (WM_APP + 4)
#define UI_PROBE_TEXTS_SIZE 8192
// wParam: a window. Result: how many UI_PROBE_MARKER messages the window's
// thread has taken from its queue since the first ask (which starts
// counting). A marker posted after other posted messages tells when those
// have been handled.
#define UI_PROBE_COUNT_MARKERS (WM_APP + 5)
#define UI_PROBE_MARKER (WM_APP + 6)
// wParam: a control. Result: MAKELRESULT(width, height) in pixels of the
// control's text in the control's font (GetTextExtentPoint32).
#define UI_PROBE_TEXT_EXTENT (WM_APP + 7)
// wParam: a window. Result: MAKELRESULT(dpi, awareness) of the window
// (GetDpiForWindow; awareness 0 unaware, 1 system, 2 per monitor), or
// UI_PROBE_MISSING where the system lacks the calls.
#define UI_PROBE_DPI (WM_APP + 8)
// wParam: a window, lParam: a DPI. Sends the window WM_DPICHANGED as Windows
// does when it is moved to a monitor of that DPI: the suggested rectangle is
// the window's, scaled about its top-left corner from the DPI of the previous
// change (at first the window's own). Result: the window's answer.
#define UI_PROBE_DPI_CHANGE (WM_APP + 9)
// wParam: 1 or 0. From now on the program's SystemParametersInfoA reports a
// high-contrast theme on or off (Wine has none). Result: non-zero when the
// program imports the call.
#define UI_PROBE_HIGH_CONTRAST (WM_APP + 10)
