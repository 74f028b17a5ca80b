// The device report's content, one list of lines that both the text file and
// the printout (and the console edition) render from, so each line's wording
// exists once.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/bus_table.h"
#include "catalogue/device_registry.h"
#include "discovery/fingerprint.h"

// The environment variables that head the report, in order; identifying:
// the value names this one machine (see SummaryFact).
constexpr int SystemSummaryVariableSlot = 32;
struct SystemSummaryVariable {
    char name[SystemSummaryVariableSlot];
    bool identifying;
};
extern const SystemSummaryVariable SystemSummaryVariables[];
extern const int SystemSummaryVariableCount;  // 6

enum class ReportLineKind {
    Heading,      // text: application title; subtitle: the report subtitle text
    Separator,    // the whole separator line; a blank line precedes it in the file
    Summary,      // "[NAME] > value"
    Vendor,       // "[0x%04x] > name"
    Device,       // "[0x%04x] > name", indented by the renderers
    Fingerprint,  // text: label (the machine-fingerprint text); value: machine fingerprint
};

struct ReportLine {
    ReportLineKind kind;
    std::string text;
    std::string subtitle;  // Heading only
    uint32_t value;        // Fingerprint only
};

// A text by string id, or null when the texts lack it.
using ReportTextLookup = std::function<const char*(int id)>;
// A variable's value, or nothing when it is not set.
using ReportEnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment, through the C runtime.
std::optional<std::string> ProcessEnvironment(const char* name);

// A value on one line of a file, a printout or a terminal: CR, LF, DEL and
// the other control characters (escape sequences among them) become blanks,
// so a value never makes up lines of its own. Other bytes pass through as
// held (the Windows report is code page 1252, where 0x80-0x9F are letters).
std::string OneLine(std::string value);

// One line of the system summary; no value when it could not be read.
struct SummaryFact {
    std::string name;
    std::optional<std::string> value;
    // The value names this one machine rather than what it is made of (the
    // host name): a sanitized document leaves the fact out and names it in
    // its list of what was left out. Set where the platform declares its
    // facts, never decided from the value.
    bool identifying = false;
};

struct ReportSources {
    const char* appTitle;
    PerBus<const DeviceRegistry*> registries;
    const ScanFingerprints* fingerprints;
    ReportTextLookup text;
    ReportEnvironmentLookup environment;
    // The platform's own summary (the Linux edition's facts). When null, the
    // summary is the six environment variables looked up through environment.
    const std::vector<SummaryFact>* summary = nullptr;
    // Written for a fact without value; null: "(null)".
    const char* missingValue = nullptr;
    // The registries' names in UTF-8, for the JSON document and the metrics;
    // null when they already are (the Windows tables hold code page 1252).
    std::string (*nameToUtf8)(const std::string& name) = nullptr;
    // A document to hand to someone else: what names this one machine or
    // device is left out (LeftOutWhenSanitized) and the document says so.
    bool sanitize = false;
};

// The summary's facts in order, from summary or from the environment;
// without the identifying ones when the document is sanitized.
std::vector<SummaryFact> ReportSummary(const ReportSources& sources);

// What a sanitized document leaves out, by the names the documents give it:
// the identifying summary facts, then the identifying device fields
// (IdentifyingDeviceFields), whether or not the scan found a value for them.
// Empty when the document is not sanitized.
std::vector<std::string> LeftOutWhenSanitized(const ReportSources& sources);

// The machine's name as a document's header shows it: the value of the
// summary's identifying fact; nothing when sanitized or not read.
std::optional<std::string> HostName(const ReportSources& sources);

// The names joined by ", ", as the text documents list them.
std::string JoinedNames(const std::vector<std::string>& names);

// A missing text or value is written "(null)", as the Windows C runtime
// prints a null %s; it is never handed to a format.
const char* TextOrNull(const char* text);

// The report's lines in order: heading, system summary, the PCI block and the
// USB block (each only when its registry holds a vendor group), the machine
// fingerprint and the closing separator.
std::vector<ReportLine> BuildReportLines(const ReportSources& sources);
