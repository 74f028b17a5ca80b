// The Windows program's options: what each command line asks for, and every
// line it must refuse.
#include <gtest/gtest.h>

#include "report/command_line.h"

static bool operator==(const ReportOutput& a, const ReportOutput& b)
{
    return a.format == b.format && a.path == b.path;
}

namespace {

struct Case {
    std::vector<std::string> args;
    CommandLineAction action;
    std::vector<ReportOutput> outputs;
    const char* error;  // Invalid only
};

TEST(CommandLine, EveryCase)
{
    const std::string deep = "C:\\Berichte\\\xc3\x9c" "bersicht " + std::string(300, 'x') + ".txt";
    const Case cases[] = {
        {{}, CommandLineAction::Window, {}, ""},
        {{"/report", "r.txt"}, CommandLineAction::Write, {{DocumentFormat::Text, "r.txt"}}, ""},
        {{"/REPORT", "r.txt"}, CommandLineAction::Write, {{DocumentFormat::Text, "r.txt"}}, ""},
        {{"/Report", deep}, CommandLineAction::Write, {{DocumentFormat::Text, deep}}, ""},
        // A file name that looks like an option is still the file name.
        {{"/report", "/report"}, CommandLineAction::Write, {{DocumentFormat::Text, "/report"}}, ""},
        {{"/json", "r.json", "/Prometheus", "m.prom", "/report", "r.txt"},
         CommandLineAction::Write,
         {{DocumentFormat::Json, "r.json"}, {DocumentFormat::Prometheus, "m.prom"}, {DocumentFormat::Text, "r.txt"}},
         ""},
        {{"/?"}, CommandLineAction::Help, {}, ""},
        {{"/report", "r.txt", "/?"}, CommandLineAction::Help, {}, ""},
        {{"/nonsense", "/?"}, CommandLineAction::Help, {}, ""},
        {{"/report"}, CommandLineAction::Invalid, {}, "/report needs a file name"},
        {{"/report", ""}, CommandLineAction::Invalid, {}, "/report needs a file name"},
        {{"/report", "a", "/report", "b"}, CommandLineAction::Invalid, {}, "/report given twice"},
        {{"/json", "a.json", "/prometheus", "a.json"}, CommandLineAction::Invalid, {}, "'a.json' named for two outputs"},
        {{"/report", "Same.TXT", "/json", "same.txt"}, CommandLineAction::Invalid, {}, "'same.txt' named for two outputs"},
        {{"/json", "a", "/JSON", "b"}, CommandLineAction::Invalid, {}, "/json given twice"},
        {{"/prometheus"}, CommandLineAction::Invalid, {}, "/prometheus needs a file name"},
        // Words that are not options (a dropped file, a shortcut's path) open
        // the window.
        {{"r.txt"}, CommandLineAction::Window, {}, ""},
        {{"C:\\Users\\Ann\\My Report.txt", "D:\\second.txt"}, CommandLineAction::Window, {}, ""},
        {{""}, CommandLineAction::Window, {}, ""},
        {{"-report", "r.txt"}, CommandLineAction::Invalid, {}, "unknown option '-report'"},
        {{"-"}, CommandLineAction::Invalid, {}, "unknown option '-'"},
        {{"/reportx", "r.txt"}, CommandLineAction::Invalid, {}, "unknown option '/reportx'"},
        {{"/nonsense"}, CommandLineAction::Invalid, {}, "unknown option '/nonsense'"},
        // With options every word must be one or its file.
        {{"/report", "r.txt", "extra"}, CommandLineAction::Invalid, {}, "'extra' is not an option"},
        {{"dropped.txt", "/json", "r.json"}, CommandLineAction::Invalid, {}, "'dropped.txt' is not an option"},
        {{"/h"}, CommandLineAction::Invalid, {}, "unknown option '/h'"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += " [" + arg + "]";
        SCOPED_TRACE(shown);
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.outputs, c.outputs);
        EXPECT_EQ(line.error, c.error);
    }
}

// A parsed line as one text: its error, or what it writes ("json now.json",
// "diff base.json > diff.txt").
std::string Parsed(const CommandLine& line)
{
    if (line.action == CommandLineAction::Invalid) return "error: " + line.error;
    std::string text;
    for (const ReportOutput& output : line.outputs) text += FormatRow(output.format).name + (" " + output.path) + "; ";
    if (!line.diff.path.empty()) text += "diff " + line.diff.baseline + " > " + line.diff.path;
    return text;
}

TEST(CommandLine, DiffTakesTheBaselineAndItsFile)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"/diff", "base.json", "diff.txt"}, "diff base.json > diff.txt"},
        {{"/DIFF", "base.json", "NUL"}, "diff base.json > NUL"},
        {{"/json", "now.json", "/diff", "base.json", "diff.txt"}, "json now.json; diff base.json > diff.txt"},
        {{"/diff", "base.json"}, "error: /diff needs the baseline and a file name"},
        {{"/diff", "base.json", ""}, "error: /diff needs the baseline and a file name"},
        {{"/diff", "a.json", "x.txt", "/diff", "b.json", "y.txt"}, "error: /diff given twice"},
        // The diff's file is one output among the others.
        {{"/report", "Out.txt", "/diff", "base.json", "out.TXT"}, "error: 'out.TXT' named for two outputs"},
        {{"/diff", "base.json", "d.txt", "extra"}, "error: 'extra' is not an option"},
    };
    for (const auto& [args, parsed] : cases) EXPECT_EQ(Parsed(ParseCommandLine(args)), parsed);
}

TEST(CommandLine, SanitizeGoesWithAnyDocumentAndNeedsOne)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"/sanitize", "/report", "r.txt"}, "sanitized: report r.txt; "},
        {{"/json", "r.json", "/SANITIZE", "/csv", "r.csv", "/prometheus", "m.prom"},
         "sanitized: json r.json; csv r.csv; prometheus m.prom; "},
        {{"/diff", "base.json", "d.txt", "/Sanitize"}, "sanitized: diff base.json > d.txt"},
        {{"/report", "r.txt"}, "report r.txt; "},
        {{"/sanitize", "/sanitize", "/json", "r.json"}, "error: /sanitize given twice"},
        // It takes no file: a word after it is not its own.
        {{"/sanitize", "r.txt"}, "error: 'r.txt' is not an option"},
        {{"/report", "/sanitize"}, "report /sanitize; "},
    };
    for (const auto& [args, parsed] : cases) {
        const CommandLine line = ParseCommandLine(args);
        EXPECT_EQ((line.sanitize && line.action == CommandLineAction::Write ? "sanitized: " : "") + Parsed(line), parsed);
    }
    // Alone it would open the window, which writes no document: refused,
    // naming every document's option.
    const CommandLine alone = ParseCommandLine({"/sanitize"});
    EXPECT_EQ(alone.action, CommandLineAction::Invalid);
    EXPECT_EQ(alone.error.rfind("/sanitize needs a document to write: ", 0), 0u) << alone.error;
    // Each document as its row says: taken with /sanitize and named in the
    // message, or refused, and the message's list without it.
    for (const DocumentFormatRow& row : AllDocumentFormats()) {
        SCOPED_TRACE(row.name);
        const bool offered = row.sanitizing == Sanitizing::Offered;
        EXPECT_EQ(alone.error.find(std::string(row.windowsOption) + ",") != std::string::npos, offered) << alone.error;
        const CommandLine with = ParseCommandLine({"/sanitize", row.windowsOption, "f"});
        EXPECT_EQ(with.action, offered ? CommandLineAction::Write : CommandLineAction::Invalid) << with.error;
    }
    EXPECT_EQ(alone.error.substr(alone.error.size() - 8), "or /diff");
}

TEST(CommandLine, UsageNamesTheProgramAndEveryOption)
{
    const std::string usage = CommandLineUsage("Halvane32.exe");
    EXPECT_EQ(usage.rfind("Usage: Halvane32.exe [/report FILE] [/json FILE] [/prometheus FILE] [/csv FILE] [/html FILE] [/diff BASELINE FILE] [/sanitize]\n", 0), 0u)
        << usage;
    // Every format of the table, with its help line, and nothing else.
    for (const DocumentFormatRow& row : AllDocumentFormats()) {
        const std::string line = std::string("  ") + row.windowsOption + " FILE";
        const size_t at = usage.find("\n" + line + " ");
        ASSERT_NE(at, std::string::npos) << line;
        EXPECT_EQ(usage.substr(at + 1, usage.find('\n', at + 1) - at - 1).substr(20), row.windowsHelp);
    }
    for (const char* text : {"  /? ", "Exit code: 0", "\n  /sanitize "}) EXPECT_NE(usage.find(text), std::string::npos) << text;
    EXPECT_EQ(usage.back(), '\n');
}

}  // namespace

namespace {

// Only what follows the program's name counts; the name may hold spaces
// inside its quotes, and a quote-less name ends at a space or a tab.
TEST(CommandLine, HasArgumentsAfterTheProgramsName)
{
    const struct {
        const wchar_t* line;
        bool has;
    } cases[] = {
        {L"", false},
        {L"Halvane64.exe", false},
        {L"Halvane64.exe   \t ", false},
        {L"\"C:\\Program Files\\Halvane\\Halvane64.exe\"", false},
        {L"\"C:\\Program Files\\Halvane\\Halvane64.exe\"  ", false},
        {L"\"C:\\Program Files\\Halvane64.exe", false},  // no closing quote
        {L"\"C:\\Program Files\\Halvane64.exe\" /json x", true},
        {L"\"C:\\x\\Halvane64.exe\"/json", true},
        {L"Halvane64.exe /?", true},
        {L"Halvane64.exe\t/csv", true},
        {L"C:\\Halvane\\Halvane64.exe report.txt", true},
        {L"\"\"", false},
        {L"\"\" x", true},
    };
    for (const auto& c : cases) EXPECT_EQ(HasArguments(c.line), c.has) << std::wstring(c.line).size();
}

}  // namespace
