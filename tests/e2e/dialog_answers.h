// Answering the boxes the program opens: message boxes, its own dialogs, the
// common save dialog and the print dialog. Each prints what the box says
// before pressing its button.
#pragma once

namespace ui_driver {

// "messagebox: CAPTION" and "text: LINE" per line, then OK.
void AnswerMessageBox();
// "box: CAPTION" and "text: LINE" per line of each static text, then OK.
void AnswerBox();
// Types PATH (made absolute) into the save dialog and presses Save,
// confirming a replacement ("save: replace confirmed"); then the message box
// that follows.
void AnswerSaveDialog(const char* path);
// OK in the print dialog ("print: PRINTER"), or any other box as AnswerBox
// prints it; then the message box that follows, if any.
void AnswerPrintDialog();

}  // namespace ui_driver
