// The program started with options: help, a refused command line, or the
// reports written without any window or message box.
#pragma once
#include "app/app_state.h"
#include "report/command_line.h"

// The process exit code: 0 every file written (or help shown), 1 a file
// could not be written or read or the scan failed, 2 a bad command line,
// 3 every file written and /diff found a difference.
int RunWithoutWindow(AppState& state, const CommandLine& line);

// The arguments after the program's name, from the wide command line, in
// UTF-8 (so a path in any script survives).
std::vector<std::string> CommandLineArguments();
