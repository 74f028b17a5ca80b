#include "app/run_without_window.h"

#include <windows.h>
#include <shellapi.h>

#include <ctime>
#include <memory>

#include "app/app_state.h"
#include "app/console_output.h"
#include "catalogue/device_registry.h"
#include "discovery/scan_records.h"
#include "discovery/win/enumerate_devices.h"
#include "discovery/win/read_device_record.h"
#include "lang/language_manager.h"
#include "lang/program_path.h"
#include "platform/owned.h"
#include "platform/sennet.h"
#include "report/hardware_diff.h"
#include "report/saved_document.h"
#include "report/win/read_document.h"
#include "report/win/replace_file.h"
#include "report/win/report_sources.h"

namespace {

// "Halvane64.exe" or whatever the program file is called.
std::string ProgramFileName()
{
    std::wstring name = ModulePath(nullptr);
    size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
    return name.empty() ? "Halvane.exe" : Utf8FromWide(name);
}

void Complain(const std::string& text)
{
    WriteConsoleText(ConsoleStream::Error, ProgramFileName() + ": " + text + "\n");
}

// Writes bytes to path as every output is written; false when it failed (said).
bool WriteOutput(const std::string& path, const std::string& bytes)
{
    OutputTarget target = OutputTarget::File;
    ReplaceFileFailure failure;
    if (WriteOutputFile(WideFromUtf8(path), bytes, target, &failure)) return true;
    if (target == OutputTarget::Folder)
        Complain("cannot write " + path + ": it is a folder");
    else if (failure.held)
        Complain("cannot write " + path + ": another program kept it open for " +
                 std::to_string(kReplaceWaits * kReplaceWaitMs / 1000) + " s without letting it be replaced (" +
                 failure.step + "): " + SystemErrorText(failure.error) + "; the file is unchanged");
    else
        Complain("cannot write " + path + " (" + failure.step + "): " + SystemErrorText(failure.error));
    return false;
}

// The baseline of /diff, read before the scan so an unusable one fails at once.
bool ReadBaseline(const std::string& path, std::string& bytes)
{
    DWORD error = 0;
    bool tooLarge = false;
    if (ReadDocumentFileW(WideFromUtf8(path), bytes, error, tooLarge)) return true;
    Complain("cannot read " + path + ": " + (tooLarge ? TooLargeForDocument() : SystemErrorText(error)));
    return false;
}

// What the documents this run writes read of each device, together;
// /diff reads this machine as its JSON document says it.
DeviceFields DocumentFieldsOf(const CommandLine& line)
{
    DeviceFields fields = FieldIds;
    if (!line.diff.path.empty()) fields |= FormatRow(DocumentFormat::Json).facts;
    for (const ReportOutput& output : line.outputs) fields |= FormatRow(output.format).facts;
    return fields;
}

// Which buses could not be read, and what is written all the same.
void ComplainUnread(const CommandLine& line, const ScanHealth& health)
{
    std::string buses;
    int unread = 0;
    for (const BusRow& bus : BusTable)
        if (!health.read[bus.kind]) buses += std::string(unread++ ? " and " : "") + bus.shownName;
    buses += unread > 1 ? " device lists" : " device list";
    bool metrics = false, others = false;
    for (const ReportOutput& output : line.outputs) (WrittenWithUnreadBus(output.format) ? metrics : others) = true;
    others = others || !line.diff.path.empty();
    std::string outcome = others ? "; no report or document written" : "";
    if (metrics) outcome += "; metrics written with halvane_bus_scan_success 0";
    Complain("the " + buses + " could not be read from the device-setup service" + outcome);
}

// The /diff baseline read, and no output aimed at it: the next /diff would
// have nothing to compare with. False, said, when it cannot be used.
bool ReadDiffBaseline(const CommandLine& line, std::string& baseline)
{
    std::vector<std::string> targets{line.diff.path};
    for (const ReportOutput& output : line.outputs) targets.push_back(output.path);
    for (const std::string& target : targets)
        if (IsSameFile(WideFromUtf8(target), WideFromUtf8(line.diff.baseline))) {
            Complain("not writing " + target + ": it is " + line.diff.baseline +
                     ", which this run reads; write to another file");
            return false;
        }
    return ReadBaseline(line.diff.baseline, baseline);
}

// The support library and the language library the texts come from.
bool StartLibraries(AppState& state)
{
    if (!SennetInitialize(SennetVersionMajor, SennetVersionMinor, 0, 0)) {
        Complain("the support library refused to start; no file written");
        return false;
    }
    state.language.reset(new CLanguageManager(state.directory, L"lang"));
    if (!state.language->IsLoaded()) {
        Complain("the language library is missing from the lang folder beside the program; no file written");
        return false;
    }
    return true;
}

// The scan: the registries and fingerprints filled, which buses were read,
// and the devices one by one where a document lists them. A document that
// lists devices reads them each property once, and the registries and
// fingerprints come from the same walk; the report alone makes the window's
// scan.
std::vector<DeviceRecord> Scan(AppState& state, const CommandLine& line, ScanHealth& health)
{
    state.pciRegistry = std::make_unique<DeviceRegistry>(DeviceKind::Pci);
    state.usbRegistry = std::make_unique<DeviceRegistry>(DeviceKind::Usb);
    health.scanTime = std::time(nullptr);
    const DeviceFields fields = DocumentFieldsOf(line);
    if (fields == FieldIds) {
        health.read = ScanBuses(AppRegistries(state), state.fingerprints);
        return {};
    }
    const BusRegistries registries = AppRegistries(state);
    const ListedNames listed{
        [&](DeviceKind bus, uint32_t vendorId) { return ListedVendorName(*registries[bus], vendorId) != nullptr; },
        [&](DeviceKind bus, uint32_t vendorId, uint32_t deviceId) {
            return ListedDeviceName(*registries[bus], vendorId, deviceId) != nullptr;
        }};
    DeviceRecordListing listing = ListDeviceRecords(fields, &listed);
    RecordScanned(listing.scanned, registries, state.fingerprints);
    health.read = listing.complete;
    return std::move(listing.records);
}

// This machine as its JSON document says it, against the baseline: both
// sides read by the same reader, whichever edition wrote the baseline.
// The diff's status (0 equal, 3 different), or 1 when it failed.
int WriteDiff(const CommandLine& line, const std::string& baseline, const std::string& machine,
              const ReportSources& sources)
{
    std::string text, error;
    const int diff = DiffDocuments(line.diff.baseline, baseline, "this machine", machine, false, "\r\n", text, error,
                                   LeftOutWhenSanitized(sources));
    if (diff == 1) {
        Complain(error);
        return 1;
    }
    return WriteOutput(line.diff.path, text) ? diff : 1;
}

int WriteReports(AppState& state, const CommandLine& line)
{
    std::string baseline;
    if (!line.diff.path.empty() && !ReadDiffBaseline(line, baseline)) return 1;
    if (!StartLibraries(state)) return 1;
    ScanHealth health;
    const std::vector<DeviceRecord> records = Scan(state, line, health);
    // A report or document that lacks a bus because its list could not be
    // read would pass for a machine without those devices: they are not
    // written then. The metrics are, with that bus marked as not read, so a
    // fleet sees the broken scan instead of an old file.
    const bool scanned = health.read.All([](bool read) { return read; });
    int status = 0;
    if (!scanned) {
        ComplainUnread(line, health);
        status = 1;
    }
    ReportSources sources = ReportSourcesOf(state);
    sources.sanitize = line.sanitize;
    for (const ReportOutput& output : line.outputs) {
        if (!scanned && !WrittenWithUnreadBus(output.format)) continue;
        if (!WriteOutput(output.path, WindowsDocument(output.format, sources, health, records))) status = 1;
    }
    if (scanned && !line.diff.path.empty()) {
        const int diff = WriteDiff(line, baseline, WindowsDocument(DocumentFormat::Json, sources, health, records),
                                   sources);
        if (diff == 1 || status == 0) status = diff;
    }
    return status;
}

}  // namespace

std::vector<std::string> CommandLineArguments()
{
    std::vector<std::string> args;
    // Splitting the line needs shell32, which a start without arguments
    // then never loads.
    const wchar_t* line = GetCommandLineW();
    if (!HasArguments(line)) return args;
    int count = 0;
    const LocalBuffer<wchar_t*> words(CommandLineToArgvW(line, &count));
    if (!words) return args;
    for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(words.get()[i]));
    return args;
}

int RunWithoutWindow(AppState& state, const CommandLine& line)
{
    // No system box either (a drive that is not ready, a crash): a task
    // that nobody watches must never wait for a click.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    switch (line.action) {
    case CommandLineAction::Help: {
        const std::string usage = CommandLineUsage(ProgramFileName());
        if (!WriteConsoleText(ConsoleStream::Output, usage))
            MessageBoxW(nullptr, WideFromUtf8(usage).c_str(), WideFromUtf8(state.name).c_str(), MB_ICONINFORMATION);
        return 0;
    }
    case CommandLineAction::Invalid:
        Complain(line.error + "\nTry '" + ProgramFileName() + " /?'.");
        return 2;
    case CommandLineAction::Write: return WriteReports(state, line);
    case CommandLineAction::Window: break;
    }
    return 2;
}
