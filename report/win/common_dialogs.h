// What the save and print dialogs need before they open.
#pragma once

// The dialogs host parts of the shell, which want COM started on the thread
// that opens them. It is started there when the first dialog opens, once,
// rather than at every start: the program then loads COM's libraries only
// when somebody saves or prints.
void PrepareCommonDialogs();
