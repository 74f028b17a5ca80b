#include "report/command_line.h"

#include <cctype>

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

CommandLine Invalid(std::string error)
{
    CommandLine line;
    line.action = CommandLineAction::Invalid;
    line.error = std::move(error);
    return line;
}

// Only words that begin with "/" or "-" are options: the shell hands the
// program a dropped file's path, and a shortcut may carry one.
bool IsOption(const std::string& arg)
{
    return !arg.empty() && (arg[0] == '/' || arg[0] == '-');
}

const char DiffOption[] = "/diff";
const char SanitizeOption[] = "/sanitize";

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    bool anyOption = false;
    for (const std::string& arg : args) {
        if (arg == "/?") return CommandLine{CommandLineAction::Help, {}, {}, {}};
        anyOption = anyOption || IsOption(arg);
    }
    // No option at all: the window, as a double-click opens it.
    if (!anyOption) return CommandLine{};

    CommandLine line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (!IsOption(args[i])) return Invalid("'" + args[i] + "' is not an option");
        if (SameIgnoringCase(args[i], DiffOption)) {
            if (!line.diff.path.empty()) return Invalid(std::string(DiffOption) + " given twice");
            if (i + 2 >= args.size() || args[i + 1].empty() || args[i + 2].empty())
                return Invalid(std::string(DiffOption) + " needs the baseline and a file name");
            line.diff = DiffOutput{args[i + 1], args[i + 2]};
            i += 2;
            continue;
        }
        if (SameIgnoringCase(args[i], SanitizeOption)) {
            if (line.sanitize) return Invalid(std::string(SanitizeOption) + " given twice");
            line.sanitize = true;
            continue;
        }
        const DocumentFormatRow* option = nullptr;
        for (const DocumentFormatRow& candidate : AllDocumentFormats())
            if (SameIgnoringCase(args[i], candidate.windowsOption)) option = &candidate;
        if (!option) return Invalid("unknown option '" + args[i] + "'");
        if (i + 1 >= args.size() || args[i + 1].empty())
            return Invalid(std::string(option->windowsOption) + " needs a file name");
        const std::string& path = args[++i];
        for (const ReportOutput& earlier : line.outputs)
            if (earlier.format == option->format) return Invalid(std::string(option->windowsOption) + " given twice");
        line.outputs.push_back(ReportOutput{option->format, path});
    }
    // Windows file names ignore case: one file cannot hold two outputs.
    std::vector<std::string> paths;
    for (const ReportOutput& output : line.outputs) paths.push_back(output.path);
    if (!line.diff.path.empty()) paths.push_back(line.diff.path);
    for (size_t i = 0; i < paths.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (SameIgnoringCase(paths[i], paths[j])) return Invalid("'" + paths[i] + "' named for two outputs");
    // An option that only changes what the documents hold must not open the
    // window, which writes no document, nor pass over a document it cannot
    // change.
    std::string sanitized;
    for (const DocumentFormatRow& row : AllDocumentFormats())
        if (row.sanitizing == Sanitizing::Offered) sanitized += std::string(row.windowsOption) + ", ";
    sanitized += std::string("or ") + DiffOption;
    if (line.sanitize)
        for (const ReportOutput& output : line.outputs)
            if (FormatRow(output.format).sanitizing != Sanitizing::Offered)
                return Invalid(std::string(FormatRow(output.format).windowsOption) + " cannot be sanitized; " +
                               SanitizeOption + " applies to " + sanitized);
    if (line.outputs.empty() && line.diff.path.empty()) {
        if (line.sanitize) return Invalid(std::string(SanitizeOption) + " needs a document to write: " + sanitized);
        return line;
    }
    line.action = CommandLineAction::Write;
    return line;
}

std::string CommandLineUsage(const std::string& program)
{
    std::string synopsis, lines;
    for (const DocumentFormatRow& option : AllDocumentFormats()) {
        synopsis += std::string(" [") + option.windowsOption + " FILE]";
        std::string left = std::string("  ") + option.windowsOption + " FILE";
        lines += left + std::string(left.size() < 20 ? 20 - left.size() : 1, ' ') + option.windowsHelp + "\n";
    }
    synopsis += " [/diff BASELINE FILE] [/sanitize]";
    lines += "  /diff BASELINE FILE\n"
             "                    what changed since BASELINE (a saved /json or --json\n"
             "                    document) as lines in FILE (UTF-8): \"+ \" added, \"- \"\n"
             "                    removed, \"~ \" changed, then a summary; NUL: the exit\n"
             "                    code alone (0 no change, 3 a change)\n"
             "  /sanitize         every document without what names this computer (its\n"
             "                    name), each saying that it was sanitized and what it\n"
             "                    leaves out; the fingerprints stay\n";
    return "Usage: " + program + synopsis + "\n"
           "       " + program + " /?\n"
           "\n"
           "Without options (words that begin with / or -) the program opens its\n"
           "window, whatever else the line holds. With options it scans the PCI and\n"
           "USB devices as the window does, writes each FILE and ends without showing\n"
           "a window.\n"
           "\n" + lines +
           "  /?                this text\n"
           "\n"
           "Each FILE is replaced only once it is complete; a failure leaves it as it\n"
           "was. Exit code: 0 every file written, 1 a file could not be written or read\n"
           "or the scan failed, 2 a command line that is not understood, 3 every file\n"
           "written and /diff found a difference.\n";
}

bool HasArguments(std::wstring_view line)
{
    size_t at = 0;
    if (!line.empty() && line[0] == L'"') {
        at = line.find(L'"', 1);
        if (at == std::wstring_view::npos) return false;  // the name runs to the end
        ++at;
    } else {
        while (at < line.size() && line[at] != L' ' && line[at] != L'\t') ++at;
    }
    return line.find_first_not_of(L" \t", at) != std::wstring_view::npos;
}
