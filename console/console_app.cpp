#include "console/console_app.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/app_info.h"
#include "catalogue/id_tables.h"
#include "console/json_report.h"
#include "console/linux_summary.h"
#include "console/output_file.h"
#include "discovery/linux/sysfs_devices.h"
#include "report/report_content.h"
#include "report/text_report.h"

namespace {

const char Program[] = "halvane-report";

const char Usage[] =
    "Usage: halvane-report [--json] [--crlf] [-o FILE] [--sys-root DIR]\n"
    "       halvane-report --help | --version\n"
    "\n"
    "Lists the PCI and USB devices of this machine from sysfs, names them from\n"
    "the built-in ID tables and prints the device report with the machine's\n"
    "fingerprints.\n"
    "\n"
    "  --json          a JSON document instead of the text report\n"
    "  --crlf          end the text report's lines with CR LF, as the Windows\n"
    "                  program's saved file, instead of LF\n"
    "  -o FILE, --output=FILE\n"
    "                  write to FILE instead of standard output (\"-\"); a\n"
    "                  regular file is replaced only once complete, keeping\n"
    "                  its permissions; a device or FIFO is written to\n"
    "  --sys-root DIR  read the devices under DIR instead of /sys\n"
    "  -h, --help      this text\n"
    "  --version       version, build and the sizes of the ID tables\n"
    "\n"
    "Texts are German when LC_ALL, LC_MESSAGES or LANG starts with \"de\".\n";

bool StartsWithDe(const char* value)
{
    return value[0] == 'd' && value[1] == 'e';
}

bool Write(std::FILE* stream, const std::string& bytes)
{
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    return std::fflush(stream) == 0 && written && !std::ferror(stream);
}

}  // namespace

ConsoleOptions ParseConsoleOptions(const std::vector<std::string>& args)
{
    enum { OptJson = 1000, OptSysRoot, OptCrlf, OptVersion };
    static const option longOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, OptVersion},
        {"json", no_argument, nullptr, OptJson},
        {"crlf", no_argument, nullptr, OptCrlf},
        {"output", required_argument, nullptr, 'o'},
        {"sys-root", required_argument, nullptr, OptSysRoot},
        {nullptr, 0, nullptr, 0},
    };
    // The name the user wrote for an option, for messages.
    auto nameOf = [](int value) -> std::string {
        for (const option* o = longOptions; o->name; ++o)
            if (o->val == value) return value < 256 ? std::string("-") + char(value) : std::string("--") + o->name;
        return std::string("-") + char(value);
    };

    std::vector<std::string> copies;
    copies.push_back(Program);
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    ConsoleOptions options;
    bool haveOutput = false, haveRoot = false;
    auto value = [&](int option, std::string& target, bool& seen) {
        if (!optarg[0]) options.error = "option " + nameOf(option) + " needs a value";
        else if (seen) options.error = "option " + nameOf(option) + " given twice";
        target = optarg;
        seen = true;
    };
    optind = 0;  // a fresh start, also for a second parse in one process
    opterr = 0;
    int c;
    while (options.error.empty() &&
           (c = getopt_long(int(argv.size() - 1), argv.data(), ":ho:", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'h': options.command = ConsoleCommand::Help; break;
        case OptVersion: options.command = ConsoleCommand::Version; break;
        case OptJson: options.json = true; break;
        case OptCrlf: options.crlf = true; break;
        case 'o': value(c, options.outputPath, haveOutput); break;
        case OptSysRoot: value(c, options.sysRoot, haveRoot); break;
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
    if (options.error.empty() && optind < int(argv.size() - 1))
        options.error = "unexpected argument '" + std::string(argv[optind]) + "'";
    return options;
}

TextLanguage LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang)
{
    for (const char* value : {lcAll, lcMessages, lang})
        if (value && value[0]) return StartsWithDe(value) ? TextLanguage::German : TextLanguage::English;
    return TextLanguage::English;
}

int RunHalvaneReport(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    const ConsoleOptions options = ParseConsoleOptions(args);
    if (!options.error.empty()) {
        std::fprintf(err, "%s: %s\nTry '%s --help'.\n", Program, options.error.c_str(), Program);
        return 2;
    }
    if (options.command == ConsoleCommand::Help) return Write(out, Usage) ? 0 : 1;
    if (options.command == ConsoleCommand::Version) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "%s (%s) %s, build %d\n"
                      "ID tables: %d PCI vendors, %d PCI devices, %d USB vendors, %d USB devices\n",
                      Program, APP_PRODUCT_NAME, APP_VERSION_TEXT, APP_BUILD_NUMBER, int(PciVendorCount),
                      int(PciDeviceCount), int(UsbVendorCount), int(UsbDeviceCount));
        return Write(out, text) ? 0 : 1;
    }

    DeviceRegistry pci(DeviceKind::Pci), usb(DeviceKind::Usb);
    ScanFingerprints fingerprints{};
    std::string error;
    if (!ScanSysfs(options.sysRoot, pci, usb, fingerprints, error)) {
        std::fprintf(err, "%s: %s\n", Program, error.c_str());
        return 1;
    }

    const TextLanguage language =
        LanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    char appTitle[128];
    std::snprintf(appTitle, sizeof appTitle, "%s v%s", APP_PRODUCT_NAME, APP_VERSION_TEXT);
    ReportSources sources{};
    sources.appTitle = appTitle;
    sources.pciRegistry = &pci;
    sources.usbRegistry = &usb;
    sources.fingerprints = &fingerprints;
    sources.text = [language](int id) { return FindText(id, language); };
    const std::vector<SummaryFact> summary = ReadLinuxSummary();
    sources.summary = &summary;
    sources.missingValue = "(unknown)";
    const std::string bytes = options.json ? FormatJsonReport(sources)
                                           : FormatTextReport(BuildReportLines(sources), options.crlf ? CrLf : "\n");

    if (options.outputPath.empty() || options.outputPath == "-") {
        if (!Write(out, bytes)) {
            std::fprintf(err, "%s: cannot write to standard output: %s\n", Program, std::strerror(errno));
            return 1;
        }
        return 0;
    }
    if (!WriteOutputFile(options.outputPath, bytes, error)) {
        std::fprintf(err, "%s: %s\n", Program, error.c_str());
        return 1;
    }
    return 0;
}
