// What changed between two scans: devices added, removed or changed, and
// the fingerprints before and after. The names are the lists' view, not the
// hardware: only identifiers, addresses and states are compared.
#pragma once
#include <string>
#include <vector>

#include "report/saved_document.h"

enum class DiffKind { Removed, Added, Changed };
enum class DiffMatch { Ids, Address, InstanceId };

struct DiffEntry {
    DiffKind kind;
    NamedDevice before, after;      // Removed: before only; Added: after only
    std::vector<std::string> fields;  // Changed: "driver", "installed", "revision", "speed",
                                      // "narrowed", "belowCapability", "problemCode"
};

struct HardwareDiff {
    // How devices were matched: by instance ID (two Windows documents that
    // list every device by one), by address (two documents of one edition
    // whose devices all have one), else by bus and IDs alone, each pair once.
    DiffMatch match = DiffMatch::Ids;
    // Matched device by device (by address or instance ID): compared and
    // named as the listing shows a device.
    bool byAddress = false;
    bool idListsDiffer = false;
    std::vector<SavedIdList> listsBefore, listsAfter;
    std::vector<DiffEntry> entries;  // PCI first, then USB, each in its own order
    size_t added = 0, removed = 0, changed = 0;
    uint32_t before[3] = {}, after[3] = {};  // PCI, USB, machine fingerprints
    PerBus<bool> busBefore, busAfter;  // the bus held devices
    // A sanitized diff's list of what it leaves out (LeftOutWhenSanitized);
    // its devices are shown without it.
    std::vector<std::string> leftOut;
};

// When either document was sanitized, the devices of both are compared
// without their identifying fields: what one side left out is no change.
HardwareDiff CompareDocuments(const SavedDocument& before, const SavedDocument& after);

// The diff made to be handed on: its devices without their identifying
// fields, and leftOut (not empty) named in what it writes.
void SanitizeDiff(HardwareDiff& diff, const std::vector<std::string>& leftOut);

// Whether anything differs (the exit status 3 rather than 0).
bool HardwareDiffers(const HardwareDiff& diff);

// "+ ", "- " and "~ " lines in the listing's style, PCI then USB, a line when
// the ID lists differ, a line naming what was left out when sanitized, then
// the summary line; terminal-safe.
std::string FormatDiffText(const HardwareDiff& diff, const char* lineEnd);

// The diff as a JSON document (docs/report-json.md); before and after name
// what was compared (a file, or "this machine").
std::string FormatDiffJson(const HardwareDiff& diff, const std::string& before, const std::string& after);

// Both documents read and compared, the output made (sanitized when leftOut
// is not empty): 0 equal, 3 different, 1 when a document cannot be used
// (error then names it and says why).
int DiffDocuments(const std::string& beforeName, const std::string& beforeBytes, const std::string& afterName,
                  const std::string& afterBytes, bool json, const char* lineEnd, std::string& output,
                  std::string& error, const std::vector<std::string>& leftOut = {});
