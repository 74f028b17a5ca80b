// Text for the person or task that started a run without a window: written
// to the output the program was handed (a redirection or a pipe), else to
// the console of the process that started it, if it has one.
#pragma once
#include <string>

#include "text/utf16.h"

enum class ConsoleStream { Output, Error };

// UTF-8 text with \n line ends (written as CR LF). False when there is
// nowhere to write it: then nobody is there to read it either.
bool WriteConsoleText(ConsoleStream stream, const std::string& text);


// The system's text for an error code, in UTF-8 and on one line.
std::string SystemErrorText(unsigned long error);
