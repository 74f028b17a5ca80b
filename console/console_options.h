// halvane-report's command line.
#pragma once
#include <string>
#include <vector>

#include "console/device_filter.h"
#include "report/output_formats.h"

enum class ConsoleCommand { Report, Help, Version };
// A document of the shared format table (the text report by default), or
// one of the Linux edition's own views.
enum class OutputForm { Document, List, Tree };

struct ConsoleOptions {
    ConsoleCommand command = ConsoleCommand::Report;
    OutputForm form = OutputForm::Document;
    DocumentFormat document = DocumentFormat::Text;  // form Document: which one
    bool verbose = false;    // -v: the listing's detail lines
    DeviceFilter filter;     // -d, -s, --bus: the listing's and tree's devices
    bool filtered = false;
    bool crlf = false;       // the Windows file's CR LF line ends instead of LF
    bool watch = false;      // --watch: go on with the devices added and removed
    bool sanitize = false;   // --sanitize: the document without what names this machine
    // --diff OLD [NEW]: the saved documents to compare (this machine when
    // NEW is not given); document Text or Json says how the diff is written.
    std::vector<std::string> diffFiles;
    std::string outputPath;  // empty or "-": standard output
    std::string sysRoot = "/sys";
    std::string error;       // non-empty when the command line is not usable
};

// Parses with getopt_long (GNU rules: options and their values in any order,
// "--" ends the options, long options may be abbreviated).
ConsoleOptions ParseConsoleOptions(const std::vector<std::string>& args);

// Whether the options write that document.
bool WritesDocument(const ConsoleOptions& options, DocumentFormat format);
// The row of the document the options write; null for the listing and tree.
const DocumentFormatRow* ChosenDocument(const ConsoleOptions& options);
// Whether what the options write is written when a bus could not be read,
// with that bus marked as not read (the format table's partial-scan policy).
bool WritesWithUnreadBus(const ConsoleOptions& options);

// The program's name, as messages begin.
extern const char ConsoleProgram[];
// The --help text; its document options come from the format table.
std::string ConsoleUsage();
