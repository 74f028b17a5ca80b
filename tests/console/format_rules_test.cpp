// What each format takes on halvane-report's command line, and what it
// writes of a partial scan, held against its row of the format table: a
// format is accepted where its row says so and refused elsewhere, and the
// refusal names exactly the formats whose rows accept.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>

#include "console/console_options.h"
#include "report/output_formats.h"
#include "run_report.h"
#include "sys_tree.h"

namespace {

std::string Error(const std::vector<std::string>& args)
{
    return ParseConsoleOptions(args).error;
}

// Whether message names word as a word of its own: "--json" is not named
// by "--jsonl", "JSON" not by "JSONL".
bool Names(const std::string& message, const std::string& word)
{
    for (size_t at = message.find(word); at != std::string::npos; at = message.find(word, at + 1)) {
        const size_t end = at + word.size();
        const auto partOfWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
        if ((at == 0 || !partOfWord(message[at - 1])) && (end == message.size() || !partOfWord(message[end])))
            return true;
    }
    return false;
}

// The option that chooses the format; none for the default output.
std::vector<std::string> Choose(const DocumentFormatRow& row)
{
    if (!row.linuxOption) return {};
    return {std::string("--") + row.linuxOption};
}

std::string Option(const DocumentFormatRow& row)
{
    return std::string("--") + row.linuxOption;
}

std::vector<std::string> Plus(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The messages of today's table, byte for byte.
TEST(FormatRules, MessagesOfTodaysTable)
{
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--watch", "--csv"}, "--watch writes lines (-l, -t), JSON lines (--json) or the metrics file (--prometheus)"},
        {{"--watch", "--prometheus"}, "--watch --prometheus rewrites a file: give it with -o FILE"},
        {{"--watch", "-o", "x"}, "--watch writes its lines to standard output; -o FILE goes with --prometheus"},
        {{"--csv", "-d", "8086:"}, "-d, -s and --bus choose devices for --list and --tree only (and --watch --json)"},
        {{"--diff", "b.json", "--csv"},
         "--diff writes the differences as lines, or with --json as a document; it takes no other output or filter"},
        {{"--json", "--crlf"}, "--crlf applies to the text report only"},
        {{"-t", "--sanitize"},
         "--sanitize applies to a document written once: the text report, --json, --prometheus, --csv, --html or "
         "--diff"},
    };
    for (const auto& c : cases) EXPECT_EQ(Error(c.args), c.message);
}

// Every format row, every rule: the check follows the column, and the
// message lists the formats the column accepts and no other.
TEST(FormatRules, ChecksAndMessagesFollowTheColumns)
{
    // Combinations that are refused whatever the table says, for the
    // messages that list the formats.
    const std::string diffSays = Error({"--diff", "b.json", "-l"});
    const std::string crlfSays = Error({"-l", "--crlf"});
    const std::string sanitizeSays = Error({"-l", "--sanitize"});
    const std::string linesSay = Error({"--watch", "-l", "-o", "x"});
    ASSERT_NE(diffSays, "");
    ASSERT_NE(crlfSays, "");
    ASSERT_NE(sanitizeSays, "");
    ASSERT_NE(linesSay, "");
    EXPECT_TRUE(Names(sanitizeSays, "--diff")) << sanitizeSays;

    std::string notWatchedSays, filterSays;
    for (const DocumentFormatRow& row : AllDocumentFormats()) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> chosen = Choose(row);
        const std::vector<std::string> toFile =
            row.watch == WatchForm::RewrittenFile ? std::vector<std::string>{"-o", "m"} : std::vector<std::string>{};

        EXPECT_EQ(Error(Plus(chosen, {"--diff", "b.json"})).empty(), row.diff != DiffForm::None);
        EXPECT_EQ(Error(Plus(chosen, {"--crlf"})).empty(), row.lineEnds == LineEnds::Chosen);
        EXPECT_EQ(Error(Plus(chosen, {"--sanitize"})).empty(), row.sanitizing == Sanitizing::Offered);
        EXPECT_EQ(Names(crlfSays, row.shownAs), row.lineEnds == LineEnds::Chosen) << crlfSays;
        if (row.lineEnds == LineEnds::Chosen) {
            ConsoleOptions options = ParseConsoleOptions(Plus(chosen, {"--crlf"}));
            EXPECT_TRUE(options.crlf);
        }
        if (!row.linuxOption) continue;  // the default output: never watched nor filtered by name

        EXPECT_EQ(Names(diffSays, Option(row)), row.diff != DiffForm::None) << diffSays;
        EXPECT_EQ(Names(sanitizeSays, Option(row)), row.sanitizing == Sanitizing::Offered) << sanitizeSays;
        EXPECT_EQ(Names(linesSay, Option(row)), row.watch == WatchForm::RewrittenFile) << linesSay;

        const std::string watched = Error(Plus(Plus(chosen, {"--watch"}), toFile));
        EXPECT_EQ(watched.empty(), row.watch != WatchForm::None) << watched;
        if (row.watch == WatchForm::None) notWatchedSays = watched;
        // A file rewritten needs -o FILE; lines go to standard output only.
        if (row.watch != WatchForm::None) {
            const std::string misdirected =
                Error(Plus(chosen, {"--watch", "-o", row.watch == WatchForm::RewrittenFile ? "-" : "x"}));
            EXPECT_TRUE(Names(misdirected, "-o FILE")) << misdirected;
        }

        // Filters: never for a document written once; under --watch as the
        // column says.
        const std::string filtered = Error(Plus(chosen, {"-d", "8086:"}));
        EXPECT_NE(filtered, "");
        if (Names(filtered, "-d")) filterSays = filtered;
        const std::string filteredWatch = Error(Plus(Plus(chosen, {"--watch", "-d", "8086:"}), toFile));
        EXPECT_EQ(filteredWatch.empty(), row.devices == DeviceChoice::FilteredWhenWatched && row.watch != WatchForm::None)
            << filteredWatch;
        EXPECT_NE(Error(Plus(Plus(chosen, {"--watch", "--sanitize"}), toFile)), "") << "--watch writes no document once";
    }
    ASSERT_NE(filterSays, "");
    for (const DocumentFormatRow& row : AllDocumentFormats()) {
        if (!row.linuxOption) continue;
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Names(filterSays, "--watch " + Option(row)), row.devices == DeviceChoice::FilteredWhenWatched)
            << filterSays;
        if (!notWatchedSays.empty()) {
            EXPECT_EQ(Names(notWatchedSays, "(" + Option(row) + ")"), row.watch != WatchForm::None) << notWatchedSays;
        }
    }
}

// --help's --sanitize paragraph names what the message names, set within
// the help's width.
TEST(FormatRules, HelpNamesWhatSanitizeTakes)
{
    const std::string usage = ConsoleUsage();
    const size_t from = usage.find("\n  --sanitize "), to = usage.find("\n  -o FILE", from);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    std::string paragraph;
    for (size_t at = from + 1; at < to;) {
        size_t end = usage.find('\n', at);
        EXPECT_LE(end - at, 80u) << usage.substr(at, end - at);
        const std::string line = usage.substr(at, end - at);
        paragraph += " " + line.substr(line.find_first_not_of(' '));
        at = end + 1;
    }
    for (const DocumentFormatRow& row : AllDocumentFormats()) {
        if (!row.linuxOption) continue;
        EXPECT_EQ(Names(paragraph, Option(row)), row.sanitizing == Sanitizing::Offered) << paragraph;
    }
    EXPECT_TRUE(Names(paragraph, "--diff")) << paragraph;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A bus whose device list cannot be read (its folder is a file): each
// format's file is written with that bus marked, or left as it was, as its
// row's partial-scan policy says; the run fails either way.
TEST(FormatRules, PartialScanFollowsTheColumn)
{
    SysTree tree, out;
    tree.Pci("0000:00:00.0", "0x8086", "0x1237");
    tree.MakeFolder("bus/usb");
    tree.Write("bus/usb/devices", "");
    const std::string path = out.root + "/out";
    for (const DocumentFormatRow& row : AllDocumentFormats()) {
        SCOPED_TRACE(row.name);
        out.Write("out", "old");
        const RunResult r = RunReport(Plus(Choose(row), {"--sys-root", tree.root, "-o", path}));
        EXPECT_EQ(r.code, 1);
        const bool written = row.partialScan == PartialScan::UnreadBusMarked;
        EXPECT_EQ(ReadFile(path) != "old", written);
        EXPECT_EQ(r.err.find("marked as not read") != std::string::npos, written) << r.err;
    }
}

}  // namespace
