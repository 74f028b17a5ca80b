// halvane-report: the devices of a Linux machine from sysfs, as the text
// report, a device listing or tree, JSON or Prometheus metrics.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "console/device_filter.h"
#include "lang/texts/texts.h"

enum class ConsoleCommand { Report, Help, Version };
enum class OutputForm { Report, Json, List, Tree, Prometheus };

struct ConsoleOptions {
    ConsoleCommand command = ConsoleCommand::Report;
    OutputForm form = OutputForm::Report;
    bool verbose = false;    // -v: the listing's detail lines
    DeviceFilter filter;     // -d, -s, --bus: the listing's and tree's devices
    bool filtered = false;
    bool crlf = false;       // the Windows file's CR LF line ends instead of LF
    std::string outputPath;  // empty or "-": standard output
    std::string sysRoot = "/sys";
    std::string error;       // non-empty when the command line is not usable
};

// Parses with getopt_long (GNU rules: options and their values in any order,
// "--" ends the options, long options may be abbreviated).
ConsoleOptions ParseConsoleOptions(const std::vector<std::string>& args);

// German when the first of LC_ALL, LC_MESSAGES and LANG that is set and not
// empty starts with "de"; English otherwise. Null stands for unset.
TextLanguage LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang);

// The whole program; args exclude the program name. Returns the exit code:
// 0 done, 1 the tree could not be read or the output not written, 2 a bad
// command line.
int RunHalvaneReport(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
