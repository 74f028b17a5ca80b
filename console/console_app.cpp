#include "console/console_app.h"

#include <cstdlib>
#include <cstring>

#include "app/app_info.h"
#include "catalogue/id_tables.h"
#include "console/json_report.h"
#include "console/output_file.h"
#include "discovery/linux/sysfs_devices.h"
#include "report/report_content.h"
#include "report/text_report.h"

namespace {

const char Program[] = "halvane-report";

const char Usage[] =
    "Usage: halvane-report [--json] [-o FILE] [--sys-root DIR]\n"
    "       halvane-report --help | --version\n"
    "\n"
    "Lists the PCI and USB devices of this machine from sysfs, names them from\n"
    "the built-in ID tables and prints the device report with the machine's\n"
    "fingerprints.\n"
    "\n"
    "  --json          a JSON document instead of the text report\n"
    "  -o FILE, --output=FILE\n"
    "                  write to FILE (replaced only once complete) instead of\n"
    "                  standard output\n"
    "  --sys-root DIR  read the devices under DIR instead of /sys\n"
    "  --help          this text\n"
    "  --version       version, build and the sizes of the ID tables\n"
    "\n"
    "The text report has CR LF line ends, as the Windows program's saved report.\n"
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
    ConsoleOptions options;
    bool haveOutput = false, haveRoot = false;
    for (size_t i = 0; i < args.size() && options.error.empty(); ++i) {
        const std::string& arg = args[i];
        // An option with a value takes the next argument or "--option=value".
        auto value = [&](const char* name, std::string& target, bool& seen) {
            std::string text;
            const size_t nameLength = std::strlen(name);
            if (arg == name) {
                if (i + 1 >= args.size()) {
                    options.error = std::string("option ") + name + " needs a value";
                    return;
                }
                text = args[++i];
            } else {
                text = arg.substr(nameLength + 1);
            }
            if (text.empty()) options.error = std::string("option ") + name + " needs a value";
            else if (seen) options.error = std::string("option ") + name + " given twice";
            target = text;
            seen = true;
        };
        auto matches = [&](const char* name) {
            return arg == name || (arg.compare(0, std::strlen(name) + 1, std::string(name) + "=") == 0);
        };
        if (arg == "--help" || arg == "-h") options.command = ConsoleCommand::Help;
        else if (arg == "--version") options.command = ConsoleCommand::Version;
        else if (arg == "--json") options.json = true;
        else if (arg == "-o" || matches("--output")) value(arg == "-o" ? "-o" : "--output", options.outputPath, haveOutput);
        else if (matches("--sys-root")) value("--sys-root", options.sysRoot, haveRoot);
        else options.error = "unknown option '" + arg + "'";
    }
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
    sources.environment = ProcessEnvironment;
    const std::string bytes = options.json ? FormatJsonReport(sources) : FormatTextReport(BuildReportLines(sources));

    if (options.outputPath.empty()) {
        if (!Write(out, bytes)) {
            std::fprintf(err, "%s: cannot write to standard output: %s\n", Program, std::strerror(errno));
            return 1;
        }
        return 0;
    }
    if (!WriteFileReplacing(options.outputPath, bytes, error)) {
        std::fprintf(err, "%s: %s\n", Program, error.c_str());
        return 1;
    }
    return 0;
}
