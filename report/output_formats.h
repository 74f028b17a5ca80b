// The documents both editions write, one row each: the format's spellings on
// each command line, the help line each shows, and its renderer. A new format
// is its renderer, its test and one row here.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "report/device_details.h"
#include "report/prometheus_report.h"
#include "report/report_content.h"
#include "text/output_sink.h"

enum class DocumentFormat { Text, Json, Prometheus, Csv, Html };

// What a format shows of each device, as the fields its platform's reader
// is asked for, so a platform reads no more than that; each reader reads
// those of them its platform tells and leaves the others not known.
// The identifiers and names only (the registries, the fingerprints):
constexpr DeviceFields IdsOnly = FieldIds;
// ... and whether each device works as it could (link, errors, problem code,
// a USB device's speed; the parent, as a link is judged against its port),
// with the driver, class and driver version its series are labelled with:
constexpr DeviceFields HealthFacts =
    FieldDriver | FieldClass | FieldSpeed | FieldParent | FieldHealth | FieldDriverPackage;
// ... everything a platform knows of a device, the system's names of what
// the tables lack included:
constexpr DeviceFields EveryFact = HealthFacts | FieldSubsystem | FieldRevision | FieldStrings | FieldNuma |
                                   FieldSerial | FieldInstanceId | FieldSystemNames;

// Whether a document with these facts names what the tables lack by the
// system's description (Windows), so the scan asks the system for it only
// then; the report, the metrics and the fingerprints keep the tables' view.
inline bool NeedsSystemNames(DeviceFields facts)
{
    return (facts & FieldSystemNames) != 0;
}

// Whether a document with these facts shows the devices' health, so the
// platform reads the link, error and problem figures only then.
inline bool NeedsHealth(DeviceFields facts)
{
    return (facts & FieldHealth) != 0;
}

// What a renderer is handed, made once by the edition that writes.
struct DocumentInput {
    const ReportSources* sources;
    DeviceList devices;
    // The Windows program's files: the text report in code page 1252 with
    // CR LF, UTF-8 documents that spreadsheets must recognise as such.
    bool windowsFile = false;
    // The Linux text report: its line end (--crlf) and its lines shown
    // terminal-safe, as they hold sysfs and os-release texts.
    const char* lineEnd = "\r\n";
    bool terminalSafe = false;
    // What the metrics say of the scan itself (which buses were read, when).
    const ScanHealth* health = nullptr;
};

// What becomes of a format's file when the scan is not whole. A document of
// a partial scan would pass for a machine without the devices it missed, its
// fingerprints another machine's, so it is not written at all, whatever was
// missed. The metrics are written when a bus could not be read at all, with
// that bus marked as not read, so a fleet sees the broken scan instead of an
// old file; a device missing from a bus that was read still writes nothing.
enum class PartialScan { NotWritten, UnreadBusMarked };

// How halvane-report --watch writes a format, if at all.
enum class WatchForm {
    None,           // not with --watch
    EventLines,     // a line for each device present, added or removed, to standard output
    RewrittenFile,  // the file of -o FILE, replaced whole after each change
};

// How halvane-report --diff writes the differences in a format, if at all.
enum class DiffForm { None, Lines, Document };

// Whether -d, -s and --bus choose a format's devices: only where it writes
// one line per device as they come and go; a document or metrics file is the
// whole machine's, its fingerprints of every device.
enum class DeviceChoice { WholeMachine, FilteredWhenWatched };

// Whether --crlf chooses the format's line ends.
enum class LineEnds { Fixed, Chosen };

// Whether --sanitize and /sanitize can leave out of the format what names
// the machine (its renderer is handed the devices without it and says so).
enum class Sanitizing { Offered, NotOffered };

struct DocumentFormatRow {
    DocumentFormat format;
    const char* name;           // "json", for messages
    const char* shownAs;        // "JSON", "the metrics": the document in a sentence
    const char* windowsOption;  // "/json"
    const char* linuxOption;    // "json" for --json; null: the default output
    const char* windowsHelp;    // the /? line after "/option FILE"
    const char* linuxHelp;      // the --help line after "--option"
    DeviceFields facts;
    bool summary;  // it shows the system summary (the platform reads it only then)
    PartialScan partialScan;
    WatchForm watch;
    DiffForm diff;
    DeviceChoice devices;
    LineEnds lineEnds;
    Sanitizing sanitizing;
    void (*render)(const DocumentInput& input, OutputSink& out);
};

extern const DocumentFormatRow DocumentFormats[];
extern const size_t DocumentFormatCount;

// The rows, for range-for.
struct DocumentFormatRows {
    const DocumentFormatRow* begin() const { return DocumentFormats; }
    const DocumentFormatRow* end() const { return DocumentFormats + DocumentFormatCount; }
};
inline DocumentFormatRows AllDocumentFormats() { return {}; }

const DocumentFormatRow& FormatRow(DocumentFormat format);

// Whether a scan with a bus that could not be read still writes the format.
inline bool WrittenWithUnreadBus(DocumentFormat format)
{
    return FormatRow(format).partialScan == PartialScan::UnreadBusMarked;
}

// "a", "a or b", "a, b or c": the choices a message names.
std::string OneOf(const std::vector<std::string>& choices);
// The document written into out (handed on in blocks where out has a
// target), or made whole as a string; sanitized when input.sources says so.
void RenderDocument(DocumentFormat format, const DocumentInput& input, OutputSink& out);
std::string RenderDocument(DocumentFormat format, const DocumentInput& input);
