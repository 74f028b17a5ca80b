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
        {{"/report", "r.txt"}, CommandLineAction::Write, {{ReportFormat::Text, "r.txt"}}, ""},
        {{"/REPORT", "r.txt"}, CommandLineAction::Write, {{ReportFormat::Text, "r.txt"}}, ""},
        {{"/Report", deep}, CommandLineAction::Write, {{ReportFormat::Text, deep}}, ""},
        // A file name that looks like an option is still the file name.
        {{"/report", "/report"}, CommandLineAction::Write, {{ReportFormat::Text, "/report"}}, ""},
        {{"/json", "r.json", "/Prometheus", "m.prom", "/report", "r.txt"},
         CommandLineAction::Write,
         {{ReportFormat::Json, "r.json"}, {ReportFormat::Prometheus, "m.prom"}, {ReportFormat::Text, "r.txt"}},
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

TEST(CommandLine, UsageNamesTheProgramAndEveryOption)
{
    const std::string usage = CommandLineUsage("Halvane32.exe");
    EXPECT_EQ(usage.rfind("Usage: Halvane32.exe [/report FILE]", 0), 0u) << usage;
    for (const char* option : {"[/json FILE] [/prometheus FILE]\n", "  /report FILE ", "  /json FILE ", "  /prometheus FILE ", "  /? ", "Exit code: 0"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
