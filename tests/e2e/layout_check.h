// The main window's layout as a user meets it at any DPI and language: every
// control inside the client area, every text within its control.
#pragma once

namespace ui_driver {

// Prints "layout: N controls inside the client area" and "texts: N fit
// their controls", after a line for each control that does not.
void CheckLayout();

}  // namespace ui_driver
