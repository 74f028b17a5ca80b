#include "console/console_options.h"

#include <getopt.h>

const char ConsoleProgram[] = "halvane-report";

namespace {

// "--json"; the default output by what it is.
std::string LinuxName(const DocumentFormatRow& row)
{
    return row.linuxOption ? std::string("--") + row.linuxOption : row.shownAs;
}

// What phrase makes of each format, in the table's order; an empty phrase
// leaves the format out.
template <typename Phrase>
std::vector<std::string> Phrases(Phrase phrase)
{
    std::vector<std::string> phrases;
    for (const DocumentFormatRow& row : AllDocumentFormats())
        if (std::string text = phrase(row); !text.empty()) phrases.push_back(std::move(text));
    return phrases;
}

// "the text report, --json, ... or --diff": what --sanitize applies to.
std::string SanitizedChoices()
{
    std::vector<std::string> choices = Phrases([](const DocumentFormatRow& row) {
        return row.sanitizing == Sanitizing::Offered ? LinuxName(row) : std::string();
    });
    choices.push_back("--diff");
    return OneOf(choices);
}

// text set as a help paragraph: its first line after head, the others
// indented to the same column, no line longer than HelpWidth where the
// words allow.
std::string HelpParagraph(const std::string& head, const std::string& text)
{
    const size_t HelpWidth = 76;
    std::string lines = head, line;
    const std::string indent(head.size(), ' ');
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find(' ', from);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(from, end - from);
        if (!line.empty() && head.size() + line.size() + 1 + word.size() > HelpWidth) {
            lines += line + "\n" + indent;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        from = end + 1;
    }
    return lines + line + "\n";
}

const char UsageHead[] =
    "Usage: halvane-report [DOCUMENT] [--crlf] [--sanitize] [-o FILE] [--sys-root DIR]\n"
    "       halvane-report -l | -t [-v] [-d [VENDOR]:[DEVICE]] [-s ADDRESS] [--bus pci|usb]\n"
    "       halvane-report --watch [-l | -t | --json | --prometheus -o FILE] [FILTERS]\n"
    "       halvane-report --diff BASELINE.json [NEW.json] [--json] [--sanitize] [-o FILE]\n"
    "                      [--sys-root DIR]\n"
    "       halvane-report --help | --version\n"
    "\n"
    "Lists the PCI and USB devices of this machine from sysfs, names them from\n"
    "the built-in ID tables and prints the device report with the machine's\n"
    "fingerprints.\n"
    "\n"
    "Outputs (one at a time; the text report when none is given):\n"
    "  -l, --list      every device on one line in address order: address, class,\n"
    "                  vendor and device with their IDs, revision, PCI subsystem,\n"
    "                  USB speed, driver\n"
    "  -t, --tree      the PCI bridge hierarchy and the USB ports as trees\n";

const char UsageTail[] =
    "\n"
    "  -v, --verbose   the listing adds PCI subsystem IDs, programming interface\n"
    "                  and upstream bridge, USB strings and interfaces\n"
    "  -d, --device=[VENDOR]:[DEVICE]\n"
    "                  only devices with these IDs (hexadecimal, either may be empty)\n"
    "  -s, --slot=ADDRESS\n"
    "                  only the PCI device(s) at [[[DOMAIN]:]BUS]:][SLOT][.[FUNC]]\n"
    "                  or the USB device at BUS-PORT[.PORT...] and those behind it\n"
    "                  (BUS- or usbBUS: the whole USB bus)\n"
    "  --bus=pci|usb   only the devices of one bus\n"
    "                  (a filter without -l or -t lists the devices)\n"
    "  --watch         after the listing (-l, the default; -t; --json), a line for\n"
    "                  each device added (\"+ \") or removed (\"- \") with its time;\n"
    "                  --json: one object a line; --prometheus -o FILE: the file\n"
    "                  rewritten after each change; until SIGINT or SIGTERM\n"
    "  --diff=BASELINE.json [NEW.json]\n"
    "                  what changed from a saved --json document (either\n"
    "                  edition) to this machine, or to NEW.json: \"+ \" added,\n"
    "                  \"- \" removed, \"~ \" changed, then a summary line;\n"
    "                  --json: the diff as a JSON document\n"
    "  -k, -n          accepted for lspci habit: drivers and IDs are always shown\n"
    "  --crlf          end the text report's lines with CR LF, as the Windows\n"
    "                  program's saved file, instead of LF\n";

const char UsageEnd[] =
    "  -o FILE, --output=FILE\n"
    "                  write to FILE instead of standard output (\"-\"); a\n"
    "                  regular file is replaced only once complete, keeping\n"
    "                  its permissions, owner and group; a device or FIFO is\n"
    "                  written to\n"
    "  --sys-root=DIR  read the devices under DIR instead of /sys\n"
    "  -h, --help      this text\n"
    "  -V, --version   version, build, the sizes of the ID tables and the versions\n"
    "                  and dates of the ID lists they were made from\n"
    "\n"
    "Texts of the report are German when LC_ALL, LC_MESSAGES or LANG starts with\n"
    "\"de\". Exit codes: 0 done, 1 the tree could not be read, a document not\n"
    "used or the output not written, 2 a bad command line, 3 --diff found a\n"
    "difference. See halvane-report(1).\n";

}  // namespace

std::string ConsoleUsage()
{
    std::string lines;
    for (const DocumentFormatRow& row : AllDocumentFormats()) {
        if (!row.linuxOption) continue;
        const std::string left = std::string("  --") + row.linuxOption;
        lines += left + std::string(left.size() < 18 ? 18 - left.size() : 1, ' ') + row.linuxHelp + "\n";
    }
    return UsageHead + lines + UsageTail +
           HelpParagraph("  --sanitize      ", "a document to hand on: " + SanitizedChoices() +
                                                   " without what names this machine (its host name, USB serial "
                                                   "numbers), saying that it was sanitized and what it leaves out; "
                                                   "the fingerprints stay") +
           UsageEnd;
}

bool WritesDocument(const ConsoleOptions& options, DocumentFormat format)
{
    return options.form == OutputForm::Document && options.document == format;
}

const DocumentFormatRow* ChosenDocument(const ConsoleOptions& options)
{
    return options.form == OutputForm::Document ? &FormatRow(options.document) : nullptr;
}

bool WritesWithUnreadBus(const ConsoleOptions& options)
{
    return options.diffFiles.empty() && options.form == OutputForm::Document && WrittenWithUnreadBus(options.document);
}

namespace {

// The options of the formats --watch writes in that form.
std::vector<std::string> WatchedAs(WatchForm form)
{
    return Phrases([form](const DocumentFormatRow& row) {
        return row.watch == form && row.linuxOption ? LinuxName(row) : std::string();
    });
}

// What --watch can be combined with. The listing and the tree are lines,
// as the documents watched as event lines are.
void WatchOptionsError(ConsoleOptions& options)
{
    const bool toFile = !options.outputPath.empty() && options.outputPath != "-";
    const DocumentFormatRow* row = ChosenDocument(options);
    const WatchForm form = row ? row->watch : WatchForm::EventLines;
    if (form == WatchForm::None) {
        std::vector<std::string> forms{"lines (-l, -t)"};
        for (const std::string& phrase : Phrases([](const DocumentFormatRow& each) {
                 if (each.watch == WatchForm::None || !each.linuxOption) return std::string();
                 return each.shownAs + std::string(each.watch == WatchForm::EventLines ? " lines" : " file") + " (" +
                        LinuxName(each) + ")";
             }))
            forms.push_back(phrase);
        options.error = "--watch writes " + OneOf(forms);
    } else if (form == WatchForm::RewrittenFile && !toFile) {
        options.error = "--watch " + LinuxName(*row) + " rewrites a file: give it with -o FILE";
    } else if (form == WatchForm::EventLines && toFile) {
        options.error = "--watch writes its lines to standard output; -o FILE goes with " +
                        OneOf(WatchedAs(WatchForm::RewrittenFile));
    }
}

// "as lines, or with --json as a document": the forms --diff writes.
std::string DiffForms()
{
    std::string forms;
    for (const std::string& phrase : Phrases([](const DocumentFormatRow& row) {
             if (row.diff == DiffForm::None) return std::string();
             return (row.linuxOption ? "with " + LinuxName(row) + " " : std::string()) +
                    (row.diff == DiffForm::Lines ? "as lines" : "as a document");
         }))
        forms += (forms.empty() ? "" : ", or ") + phrase;
    return forms;
}

enum { OptSysRoot = 1000, OptCrlf, OptBus, OptWatch, OptDiff, OptSanitize, OptDocument };

// getopt_long's table; the documents' options come from the format table,
// one value each.
std::vector<option> LongOptions()
{
    std::vector<option> longOptions = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {"list", no_argument, nullptr, 'l'},
        {"tree", no_argument, nullptr, 't'},
        {"verbose", no_argument, nullptr, 'v'},
        {"device", required_argument, nullptr, 'd'},
        {"slot", required_argument, nullptr, 's'},
        {"bus", required_argument, nullptr, OptBus},
        {"crlf", no_argument, nullptr, OptCrlf},
        {"output", required_argument, nullptr, 'o'},
        {"sys-root", required_argument, nullptr, OptSysRoot},
        {"watch", no_argument, nullptr, OptWatch},
        {"diff", required_argument, nullptr, OptDiff},
        {"sanitize", no_argument, nullptr, OptSanitize},
    };
    for (size_t i = 0; i < DocumentFormatCount; ++i)
        if (DocumentFormats[i].linuxOption)
            longOptions.push_back({DocumentFormats[i].linuxOption, no_argument, nullptr, OptDocument + int(i)});
    longOptions.push_back({nullptr, 0, nullptr, 0});
    return longOptions;
}

// "--list, --tree, --json, ...": every output's option.
std::string OutputChoices()
{
    std::string names = "--list, --tree";
    for (const DocumentFormatRow& row : AllDocumentFormats())
        if (row.linuxOption) names += std::string(", --") + row.linuxOption;
    return names;
}

// The options' combinations that make no sense, said in options.error; what
// each format takes is its row's say.
void CombinationError(ConsoleOptions& options, bool haveDiff, bool haveRoot, bool haveForm)
{
    const DocumentFormatRow* row = ChosenDocument(options);
    if (haveDiff) {
        if (!row || row->diff == DiffForm::None || options.watch || options.filtered || options.verbose)
            options.error = "--diff writes the differences " + DiffForms() + "; it takes no other output or filter";
        else if (options.diffFiles.size() == 2 && haveRoot)
            options.error = "--sys-root reads this machine; --diff with two documents compares those";
    }
    if (options.error.empty() && (options.filtered || options.watch)) {
        if (!haveForm) {
            options.form = OutputForm::List;  // lspci -d ... lists
            row = nullptr;
        } else if (options.filtered && row && !(options.watch && row->devices == DeviceChoice::FilteredWhenWatched)) {
            const std::vector<std::string> watched = Phrases([](const DocumentFormatRow& each) {
                return each.devices == DeviceChoice::FilteredWhenWatched && each.linuxOption
                           ? "--watch " + LinuxName(each)
                           : std::string();
            });
            options.error = "-d, -s and --bus choose devices for --list and --tree only" +
                            (watched.empty() ? std::string() : " (and " + OneOf(watched) + ")");
        }
    }
    if (options.error.empty() && options.watch) WatchOptionsError(options);
    if (options.error.empty() && options.verbose && options.form != OutputForm::List)
        options.error = "-v adds detail to --list only";
    if (options.error.empty() && options.crlf && !(row && row->lineEnds == LineEnds::Chosen))
        options.error = "--crlf applies to " +
                        OneOf(Phrases([](const DocumentFormatRow& each) {
                            return each.lineEnds == LineEnds::Chosen ? std::string(each.shownAs) : std::string();
                        })) +
                        " only";
    // The listing and the tree are this machine's own view, and --watch
    // writes as devices come and go: neither is a document to hand on.
    if (options.error.empty() && options.sanitize && (!row || options.watch || row->sanitizing != Sanitizing::Offered))
        options.error = "--sanitize applies to a document written once: " + SanitizedChoices();
}

}  // namespace

ConsoleOptions ParseConsoleOptions(const std::vector<std::string>& args)
{
    std::vector<option> longOptions = LongOptions();
    // The name of an option as the user may write it, for messages.
    auto nameOf = [&longOptions](int value) -> std::string {
        for (const option* o = longOptions.data(); o->name; ++o)
            if (o->val == value) return value < 256 ? std::string("-") + char(value) : std::string("--") + o->name;
        return std::string("-") + char(value);
    };

    std::vector<std::string> copies;
    copies.push_back(ConsoleProgram);
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    ConsoleOptions options;
    bool haveOutput = false, haveRoot = false, haveForm = false, haveDiff = false;
    std::string diffBase;
    auto value = [&](int option, std::string& target, bool& seen) {
        if (!optarg[0]) options.error = "option " + nameOf(option) + " needs a value";
        else if (seen) options.error = "option " + nameOf(option) + " given twice";
        target = optarg;
        seen = true;
    };
    auto form = [&](OutputForm chosen, DocumentFormat document) {
        if (haveForm && (options.form != chosen || options.document != document))
            options.error = "choose one output: " + OutputChoices();
        options.form = chosen;
        options.document = document;
        haveForm = true;
    };
    optind = 0;  // a fresh start, also for a second parse in one process
    opterr = 0;
    int c;
    while (options.error.empty() &&
           (c = getopt_long(int(argv.size() - 1), argv.data(), ":hVltvknd:s:o:", longOptions.data(), nullptr)) != -1) {
        if (c >= OptDocument && c < OptDocument + int(DocumentFormatCount)) {
            form(OutputForm::Document, DocumentFormats[c - OptDocument].format);
            continue;
        }
        switch (c) {
        case 'h': options.command = ConsoleCommand::Help; break;
        case 'V': options.command = ConsoleCommand::Version; break;
        case 'l': form(OutputForm::List, DocumentFormat::Text); break;
        case 't': form(OutputForm::Tree, DocumentFormat::Text); break;
        case 'v': options.verbose = true; break;
        case 'k': case 'n': break;
        case 'd': options.filtered = ParseIdFilter(optarg, options.filter, options.error); break;
        case 's': options.filtered = ParseSlotFilter(optarg, options.filter, options.error); break;
        case OptBus: options.filtered = ParseBusFilter(optarg, options.filter, options.error); break;
        case OptCrlf: options.crlf = true; break;
        case OptWatch: options.watch = true; break;
        case OptSanitize: options.sanitize = true; break;
        case 'o': value(c, options.outputPath, haveOutput); break;
        case OptSysRoot: value(c, options.sysRoot, haveRoot); break;
        case OptDiff: value(c, diffBase, haveDiff); break;
        case ':': {
            const std::string written = argv[optind - 1];
            options.error = "option " + (written.rfind("--", 0) == 0 ? written.substr(0, written.find('=')) : nameOf(optopt)) +
                            " needs a value";
            break;
        }
        default:
            options.error = optopt ? "unknown option '-" + std::string(1, char(optopt)) + "'"
                                   : "unknown option '" + std::string(argv[optind - 1]) + "'";
        }
    }
    if (options.error.empty() && haveDiff) {
        options.diffFiles.push_back(diffBase);
        // The newer document, when given, is the one argument after the options.
        if (optind < int(argv.size() - 1)) options.diffFiles.push_back(argv[optind++]);
    }
    if (options.error.empty() && optind < int(argv.size() - 1))
        options.error = "unexpected argument '" + std::string(argv[optind]) + "'";
    if (options.error.empty()) CombinationError(options, haveDiff, haveRoot, haveForm);
    return options;
}

