#include "console/console_app.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include "catalogue/id_lists.h"
#include "catalogue/id_tables.h"
#include "console/device_listing.h"
#include "console/device_names.h"
#include "console/document_file.h"
#include "console/linux_summary.h"
#include "console/output_file.h"
#include "console/watch.h"
#include "discovery/linux/sysfs_devices.h"
#include "halvane_version.h"
#include "report/hardware_diff.h"
#include "report/output_formats.h"
#include "report/report_content.h"
#include "report/text_report.h"
#include "text/terminal_safe.h"

namespace {

const char* const Program = ConsoleProgram;

bool StartsWithDe(const char* value)
{
    return value[0] == 'd' && value[1] == 'e';
}

bool PutToStream(void* target, const char* bytes, size_t size)
{
    return std::fwrite(bytes, 1, size, static_cast<std::FILE*>(target)) == size;
}

// What render writes, handed to stream in blocks; errno tells a failure.
bool WriteRendered(std::FILE* stream, const OutputRenderer& render)
{
    OutputSink sink;
    sink.flush = PutToStream;
    sink.target = stream;
    render(sink);
    const bool ok = FinishOutput(sink) && std::fflush(stream) == 0 && !std::ferror(stream);
    if (sink.failed) errno = sink.error;
    return ok;
}

// What render writes, to standard output; false when it failed (said).
bool WriteToStandardOutput(std::FILE* out, std::FILE* err, const OutputRenderer& render)
{
    if (WriteRendered(out, render)) return true;
    ConsoleComplain(err, std::string("cannot write to standard output: ") + std::strerror(errno));
    return false;
}

// The output rendered to standard output or -o FILE's temporary file, now
// that what it shows is complete; false when it failed (said).
bool Emit(const ConsoleOptions& options, const OutputRenderer& render, std::FILE* out, std::FILE* err)
{
    std::string error;
    if (options.outputPath.empty() || options.outputPath == "-") return WriteToStandardOutput(out, err, render);
    if (WriteOutputFile(options.outputPath, render, error)) return true;
    ConsoleComplain(err, error);
    return false;
}

// --diff: the baseline against the newer document (or this machine's),
// written as lines or a document. 0 equal, 3 different, 1 a document that
// cannot be used or an output not written.
int WriteDiff(const ConsoleOptions& options, const std::string& baseline, const std::string& newerName,
              const std::string& newer, std::FILE* out, std::FILE* err)
{
    std::string bytes, error;
    const std::vector<SummaryFact> facts = LinuxSummaryFacts();
    ReportSources sanitizing{};
    sanitizing.summary = &facts;
    sanitizing.sanitize = options.sanitize;
    const int status = DiffDocuments(options.diffFiles[0], baseline, newerName, newer,
                                     FormatRow(options.document).diff == DiffForm::Document, options.crlf ? CrLf : "\n", bytes, error,
                                     LeftOutWhenSanitized(sanitizing));
    if (status == 1) {
        ConsoleComplain(err, error);
        return 1;
    }
    return Emit(options, [&bytes](OutputSink& sink) { Put(sink, bytes); }, out, err) ? status : 1;
}

}  // namespace

std::string HealthFailuresText(const std::vector<std::string>& failures)
{
    std::string text = "cannot read " + failures.front();
    if (failures.size() > 1) text += " (and " + std::to_string(failures.size() - 1) + " more health files)";
    return text + "; shown as not known";
}

void ConsoleComplain(std::FILE* err, const std::string& message)
{
    std::fprintf(err, "%s: %s\n", Program, TerminalSafe(message).c_str());
}

TextLanguage LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang)
{
    for (const char* value : {lcAll, lcMessages, lang})
        if (value && value[0]) return StartsWithDe(value) ? TextLanguage::German : TextLanguage::English;
    return TextLanguage::English;
}

namespace {

// --help and --version, to standard output whatever -o says.
int ShowInformation(const ConsoleOptions& options, std::FILE* out, std::FILE* err)
{
    std::string text = ConsoleUsage();
    if (options.command == ConsoleCommand::Version) {
        char line[512];
        std::snprintf(line, sizeof line,
                      "%s (%s) %s, build %d\n"
                      "ID tables: %d PCI vendors, %d PCI devices, %d USB vendors, %d USB devices\n",
                      Program, APP_PRODUCT_NAME, APP_VERSION_TEXT, APP_BUILD_NUMBER, int(PciVendorCount),
                      int(PciDeviceCount), int(UsbVendorCount), int(UsbDeviceCount));
        text = std::string(line) + "ID lists: ";
        for (const BusRow& bus : BusTable) text += (&bus == BusTable ? "" : ", ") + ListVersionText(bus.kind);
        text += "\n";
    }
    return WriteToStandardOutput(out, err, [&text](OutputSink& sink) { Put(sink, text); }) ? 0 : 1;
}

// --diff's documents, read before any scan so that a file that cannot be
// used fails first; false when one cannot (said). The output never replaces
// a file the run reads: the diff would take the baseline's place, and the
// next run would have nothing to compare.
bool ReadDiffDocuments(const ConsoleOptions& options, std::vector<std::string>& documents, std::FILE* err)
{
    if (!options.outputPath.empty() && options.outputPath != "-")
        for (const std::string& path : options.diffFiles)
            if (IsSameFile(options.outputPath, path)) {
                ConsoleComplain(err, "not writing " + options.outputPath + ": it is " + path +
                                         ", which this run reads; write to another file or to standard output");
                return false;
            }
    std::string error;
    for (const std::string& path : options.diffFiles) {
        documents.emplace_back();
        if (!ReadDocumentFile(path, documents.back(), error)) {
            ConsoleComplain(err, "cannot read " + path + ": " + error);
            return false;
        }
    }
    return true;
}

// -l or -t of the devices the filters keep; false when not written (said).
bool EmitListing(const ConsoleOptions& options, PerBus<std::vector<DeviceRecord>>& devices, std::FILE* out,
                 std::FILE* err)
{
    for (std::vector<DeviceRecord>& list : devices.items)
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const DeviceRecord& device) { return !MatchesFilter(options.filter, device); }),
                   list.end());
    if (options.form == OutputForm::Tree)
        return Emit(options, [&](OutputSink& sink) { WriteDeviceTree(sink, devices); }, out, err);
    const std::vector<DeviceRecord> all = AllDevices(std::move(devices));
    return Emit(options, [&](OutputSink& sink) { WriteDeviceList(sink, all, options.verbose); }, out, err);
}

// The report, a document or metrics of the scan, or (with diffBaseline) its
// JSON document against the baseline; the exit status, 1 when not written.
int EmitDocument(const ConsoleOptions& options, DocumentFormat document, LinuxScan& scan, const ScanHealth& health,
                 const std::string* diffBaseline, std::FILE* out, std::FILE* err)
{
    const ScanRecords records(LinuxScanned(scan.devices));
    const std::vector<DeviceRecord> all = AllDevices(std::move(scan.devices));
    const TextLanguage language =
        LanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    char appTitle[128];
    std::snprintf(appTitle, sizeof appTitle, "%s v%s", APP_PRODUCT_NAME, APP_VERSION_TEXT);
    ReportSources sources{};
    sources.appTitle = appTitle;
    sources.registries = records.Registries();
    sources.fingerprints = &records.Fingerprints();
    sources.text = [language](int id) { return FindText(id, language); };
    // The summary reads os-release, the processor and more: only for a
    // document that shows it; the others know its facts by name only.
    const std::vector<SummaryFact> summary = FormatRow(document).summary ? ReadLinuxSummary() : LinuxSummaryFacts();
    sources.summary = &summary;
    sources.sanitize = options.sanitize;
    sources.missingValue = "(unknown)";
    // The text report shows the registries only; the other documents list
    // every device, each one's details made as it is written.
    DeviceList details;
    if (document != DocumentFormat::Text)
        details = {all.size(), [&all](size_t index) { return LinuxNamed(all[index]); }};
    const DocumentInput input{&sources, details, false, options.crlf ? CrLf : "\n", true, &health};
    if (diffBaseline) return WriteDiff(options, *diffBaseline, "this machine", RenderDocument(document, input), out, err);
    return Emit(options, [&](OutputSink& sink) { RenderDocument(document, input, sink); }, out, err) ? 0 : 1;
}

// The metrics were written with buses marked as not read: said.
void ComplainUnread(const ScanHealth& health, std::FILE* err)
{
    std::string unread;
    int count = 0;
    for (const BusRow& bus : BusTable)
        if (!health.read[bus.kind]) unread += std::string(count++ ? " and " : "") + bus.shownName;
    if (count)
        ConsoleComplain(err, "metrics written with the " + unread + (count > 1 ? " buses" : " bus") +
                                 " marked as not read (halvane_bus_scan_success 0)");
}

}  // namespace

int RunHalvaneReport(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    const ConsoleOptions options = ParseConsoleOptions(args);
    if (!options.error.empty()) {
        ConsoleComplain(err, options.error);
        std::fprintf(err, "Try '%s --help'.\n", Program);
        return 2;
    }
    if (options.command == ConsoleCommand::Help || options.command == ConsoleCommand::Version)
        return ShowInformation(options, out, err);
    const bool diff = !options.diffFiles.empty();
    std::vector<std::string> documents;
    if (!ReadDiffDocuments(options, documents, err)) return 1;
    if (documents.size() == 2) return WriteDiff(options, documents[0], options.diffFiles[1], documents[1], out, err);
    std::string error;
    if (!CheckSysfsRoot(options.sysRoot, error)) {
        ConsoleComplain(err, error);
        return 1;
    }
    if (options.watch) return RunWatch(options, out, err);
    // The diff compares this machine's JSON document with the baseline.
    const DocumentFormat document = diff ? DocumentFormat::Json : options.document;
    // Only what the output needs is read.
    const DeviceFields fields = options.form == OutputForm::List   ? ListingFields(options.verbose)
                            : options.form == OutputForm::Tree ? TreeFields()
                                                               : DocumentFields(document);
    const bool listing = options.form == OutputForm::List || options.form == OutputForm::Tree;
    // A bus that cannot be read fails the run. A format whose partial-scan
    // policy says so (the metrics) is still written, that bus at 0 and without
    // its devices, so a fleet sees the broken scan instead of an old file;
    // every other output is then not written at all.
    const bool writtenAnyway = WritesWithUnreadBus(options);
    LinuxScan scan;
    std::vector<std::string> failures, healthFailures;
    ScanHealth health;
    health.scanTime = std::time(nullptr);
    const auto said = [&](const std::string& message) { return ConsoleComplain(err, message), writtenAnyway; };
    if (!ScanLinux(options.sysRoot, fields, listing ? options.filter.bus : -1, scan, said, &failures, &healthFailures))
        return 1;
    health.read = scan.read;
    // What could not be read is named. A listing shows the rest; a report,
    // document or metrics file of a partial scan is not written at all, so it
    // never replaces a whole one (its fingerprints would be another machine's).
    for (const std::string& failure : failures) ConsoleComplain(err, "cannot read " + failure);
    // A health figure that cannot be read is only not known: said once, and
    // the outputs are written (no fingerprint depends on it).
    if (!healthFailures.empty()) ConsoleComplain(err, HealthFailuresText(healthFailures));
    if (!failures.empty() && !listing) {
        ConsoleComplain(err, "nothing written: the scan is incomplete");
        return 1;
    }
    const bool busesRead = health.read.All([](bool read) { return read; });
    const int status = failures.empty() && busesRead ? 0 : 1;
    // The output is rendered where it goes, block by block, now that the
    // scan is complete: -o FILE's temporary file, or standard output.
    if (listing) {
        if (!EmitListing(options, scan.devices, out, err)) return 1;
    } else if (diff) {
        return EmitDocument(options, document, scan, health, &documents[0], out, err);
    } else if (EmitDocument(options, document, scan, health, nullptr, out, err) != 0) {
        return 1;
    }
    ComplainUnread(health, err);
    return status;
}
