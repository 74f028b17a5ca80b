// The Windows program's command line: without options the window; with them
// the reports to write, with no window at all.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "report/output_formats.h"

struct ReportOutput {
    DocumentFormat format;
    std::string path;  // as given, UTF-8
};

enum class CommandLineAction {
    Window,   // no options (words that begin with / or -): the desktop program
    Help,     // /? anywhere on the line
    Write,    // outputs holds at least one report
    Invalid,  // error says what is wrong
};

// /diff BASELINE FILE: what changed since a saved JSON document, as lines.
struct DiffOutput {
    std::string baseline, path;  // as given, UTF-8; empty: no /diff
};

struct CommandLine {
    CommandLineAction action = CommandLineAction::Window;
    std::vector<ReportOutput> outputs;  // in the order given
    std::string error;
    DiffOutput diff;
    bool sanitize = false;  // /sanitize: every document without what names this machine
};

// args exclude the program's own name. A line without options, such as a
// dropped file's path, is the window; on a line with options every word is
// an option or its file. Options are case-insensitive; each format at most
// once, each file for one format only; /diff takes the baseline and its
// file; /sanitize applies to all of them and needs one.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Whether a command line as Windows hands it over (GetCommandLineW) holds
// anything after the program's name, which ends at the closing quote when
// it begins with one, else at the first space or tab. A start without
// arguments, the usual one, then needs no splitting into words.
bool HasArguments(std::wstring_view line);

// What /? shows, naming the program file (Halvane64.exe or Halvane32.exe).
std::string CommandLineUsage(const std::string& program);
