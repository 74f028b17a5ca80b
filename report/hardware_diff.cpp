#include "report/hardware_diff.h"

#include <map>
#include <optional>
#include <tuple>

#include "catalogue/hex.h"
#include "discovery/pair_health.h"
#include "report/device_fields.h"
#include "report/json_report.h"
#include "text/terminal_safe.h"

namespace {

// A USB root hub ("usb1", "usb@0000:00:14.0"): both editions list it, the
// grouped buses and the fingerprints leave it out.
bool RootHub(const NamedDevice& d)
{
    return d.bus == DeviceKind::Usb && d.address && d.address->rfind("usb", 0) == 0;
}

// Whether the fingerprints count the device: not a root hub, and (where the
// document groups its pairs) of a pair its buses list, which leaves out a
// root hub whose address the Windows program could not tell.
bool CountedDevice(const SavedDocument& document, const NamedDevice& d)
{
    return !RootHub(d) && (document.countedPairs.empty() || document.Counted(d));
}

// Instance IDs are compared without regard to case, as Windows does.
std::string UpperId(std::string id)
{
    for (char& c : id)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return id;
}

using Key = std::tuple<int, std::string, uint32_t, uint32_t>;

Key KeyOf(const NamedDevice& d, DiffMatch match)
{
    std::string place;
    if (match == DiffMatch::Address) place = *d.address;
    if (match == DiffMatch::InstanceId) place = UpperId(*d.instanceId);
    return Key{int(d.bus), place, d.vendorId, d.deviceId};
}

// Each device by its key. Matched by IDs, a document's several devices of
// one pair count once, as the version-2 Windows documents and the
// fingerprints count them: with the first one's state, and the health the
// Windows program gives the pair (PairTakesHealth: its first faulty
// device's); root hubs are left out there.
std::map<Key, NamedDevice> Index(const SavedDocument& document, DiffMatch match)
{
    std::map<Key, NamedDevice> index;
    const bool byIds = match == DiffMatch::Ids;
    for (const NamedDevice& d : document.devices) {
        if (byIds && !CountedDevice(document, d)) continue;
        const auto [entry, added] = index.emplace(KeyOf(d, match), d);
        if (!added && byIds && PairTakesHealth(entry->second.health, d.health)) entry->second.health = d.health;
    }
    return index;
}

// Device by device where both documents can say which device is which: two
// Windows documents of format version 3 by instance ID (unless one was
// sanitized without them), two of one edition by address when every device
// has one; the editions' addresses of a USB device differ, and a version-2
// Windows document has one entry per pair, so otherwise by IDs.
DiffMatch MatchOf(const SavedDocument& before, const SavedDocument& after)
{
    if (before.windows != after.windows) return DiffMatch::Ids;
    const auto allHave = [](const SavedDocument& document, auto has) {
        for (const NamedDevice& d : document.devices)
            if (!has(d)) return false;
        return true;
    };
    if (before.windows && before.formatVersion >= 3 && after.formatVersion >= 3) {
        const auto hasId = [](const NamedDevice& d) { return d.instanceId.has_value(); };
        if (allHave(before, hasId) && allHave(after, hasId)) return DiffMatch::InstanceId;
    }
    if (before.addressed && after.addressed && (!before.windows || before.formatVersion >= 3))
        return DiffMatch::Address;
    return DiffMatch::Ids;
}

std::vector<std::string> ChangedFields(const NamedDevice& a, const NamedDevice& b, bool byAddress);

bool ListsDiffer(const std::vector<SavedIdList>& a, const std::vector<SavedIdList>& b)
{
    if (a.empty() || b.empty()) return false;  // format version 1 does not say
    if (a.size() != b.size()) return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].bus != b[i].bus || a[i].version != b[i].version || a[i].date != b[i].date) return true;
    return false;
}

std::string Ids(const NamedDevice& d)
{
    return "[" + HexText(d.vendorId, 4) + ":" + HexText(d.deviceId, 4) + "]";
}

const char* BusName(DeviceKind bus)
{
    return BusOf(bus).shownName;
}

// Vendor and device as the listing names them, "Device" where neither the
// lists nor the device did.
std::string Names(const NamedDevice& d)
{
    const std::string device = d.names.device.value_or("Device");
    return d.names.vendor ? *d.names.vendor + " " + device : device;
}

// Who the device is: the listing's address, class, names and IDs; matched
// by IDs (or a device without an address), the bus instead of the address.
std::string Identity(const NamedDevice& d, bool byAddress)
{
    std::string line = byAddress && d.address ? *d.address : BusName(d.bus);
    if (byAddress && d.classCode) line += " " + d.names.className.value_or("Class") + " [" + *ClassCodeText(d) + "]:";
    return line + " " + Names(d) + " " + Ids(d);
}

// Its state, as the listing ends a line.
std::string State(const NamedDevice& d, bool byAddress)
{
    if (!byAddress) return d.installed ? "" : ", not installed";
    std::string line;
    // As lspci: a PCI revision 00 is not shown.
    if (d.revision && !(d.bus == DeviceKind::Pci && *d.revision == 0)) line += " (rev " + RevisionOrUnknown(d) + ")";
    if (d.bus == DeviceKind::Usb) line += ", speed: " + (d.speed ? *d.speed + "M" : std::string("unknown"));
    return line + ", driver: " + DriverOrNone(d);
}

// The fields the diff compares and how each change is worded are rows of
// the device field table (DiffFieldRows): only where both documents know a
// field; devices matched by address compare their drivers, matched by IDs
// alone their installed state. A USB serial number is not compared: a
// document saved sanitized has none.
std::vector<std::string> ChangedFields(const NamedDevice& a, const NamedDevice& b, bool byAddress)
{
    std::vector<std::string> fields;
    for (const DeviceFieldRow* row : DiffFieldRows())
        if (row->changed(a, b, byAddress)) fields.push_back(row->diffName);
    return fields;
}

std::string Changes(const DiffEntry& e)
{
    std::string text;
    for (const std::string& field : e.fields)
        for (const DeviceFieldRow* row : DiffFieldRows())
            if (field == row->diffName) text += (text.empty() ? "" : ", ") + row->wording(e.before, e.after);
    return text;
}

std::string Fingerprint(uint32_t value, bool present)
{
    return present ? "0x" + HexText(value, 1) : "none";
}

std::string ListsText(const std::vector<SavedIdList>& lists)
{
    std::string text;
    for (const SavedIdList& list : lists) text += (text.empty() ? "" : ", ") + list.bus + " " + list.version;
    return text;
}

std::string FingerprintsJson(const uint32_t prints[3])
{
    return "{\"pci\": " + std::to_string(prints[0]) + ", \"usb\": " + std::to_string(prints[1]) +
           ", \"machine\": " + std::to_string(prints[2]) + "}";
}

}  // namespace

HardwareDiff CompareDocuments(const SavedDocument& beforeRead, const SavedDocument& afterRead)
{
    // Compared as the sanitized side shows them; copies only then.
    std::optional<SavedDocument> beforeSanitized, afterSanitized;
    if (!beforeRead.sanitized.empty() || !afterRead.sanitized.empty()) {
        beforeSanitized = beforeRead;
        afterSanitized = afterRead;
        for (SavedDocument* document : {&*beforeSanitized, &*afterSanitized})
            for (NamedDevice& d : document->devices) d = Sanitized(std::move(d));
    }
    const SavedDocument& before = beforeSanitized ? *beforeSanitized : beforeRead;
    const SavedDocument& after = afterSanitized ? *afterSanitized : afterRead;
    HardwareDiff diff;
    diff.match = MatchOf(before, after);
    diff.byAddress = diff.match != DiffMatch::Ids;
    diff.listsBefore = before.idLists;
    diff.listsAfter = after.idLists;
    diff.idListsDiffer = ListsDiffer(before.idLists, after.idLists);
    const std::map<Key, NamedDevice> old = Index(before, diff.match), now = Index(after, diff.match);
    // Both maps are in key order (bus first, then address or IDs), so one
    // merge gives the lines grouped by bus, a moved card's removal and
    // addition each at its own address.
    auto a = old.begin(), b = now.begin();
    while (a != old.end() || b != now.end()) {
        if (b == now.end() || (a != old.end() && a->first < b->first)) {
            diff.entries.push_back({DiffKind::Removed, a->second, {}, {}});
            ++diff.removed, ++a;
        } else if (a == old.end() || b->first < a->first) {
            diff.entries.push_back({DiffKind::Added, {}, b->second, {}});
            ++diff.added, ++b;
        } else {
            std::vector<std::string> fields = ChangedFields(a->second, b->second, diff.byAddress);
            if (!fields.empty()) {
                diff.entries.push_back({DiffKind::Changed, a->second, b->second, std::move(fields)});
                ++diff.changed;
            }
            ++a, ++b;
        }
    }
    const SavedDocument* documents[2] = {&before, &after};
    for (int side = 0; side < 2; ++side) {
        uint32_t* prints = side ? diff.after : diff.before;
        PerBus<bool>& buses = side ? diff.busAfter : diff.busBefore;
        for (const BusRow& bus : BusTable) prints[size_t(bus.kind)] = documents[side]->BusFingerprint(bus.kind);
        prints[2] = documents[side]->machineFingerprint;
        for (const NamedDevice& d : documents[side]->devices)
            if (CountedDevice(*documents[side], d)) buses[d.bus] = true;
    }
    return diff;
}

void SanitizeDiff(HardwareDiff& diff, const std::vector<std::string>& leftOut)
{
    diff.leftOut = leftOut;
    for (DiffEntry& e : diff.entries) {
        e.before = Sanitized(std::move(e.before));
        e.after = Sanitized(std::move(e.after));
    }
}

bool HardwareDiffers(const HardwareDiff& diff)
{
    return !diff.entries.empty() || diff.before[0] != diff.after[0] || diff.before[1] != diff.after[1] ||
           diff.before[2] != diff.after[2];
}

std::string FormatDiffText(const HardwareDiff& diff, const char* lineEnd)
{
    std::string out;
    for (const DiffEntry& e : diff.entries) {
        std::string line;
        if (e.kind == DiffKind::Removed) line = "- " + Identity(e.before, diff.byAddress) + State(e.before, diff.byAddress);
        else if (e.kind == DiffKind::Added) line = "+ " + Identity(e.after, diff.byAddress) + State(e.after, diff.byAddress);
        else line = "~ " + Identity(e.after, diff.byAddress) + ": " + Changes(e);
        out += TerminalSafe(line) + lineEnd;
    }
    if (diff.idListsDiffer)
        out += TerminalSafe("ID lists differ (" + ListsText(diff.listsBefore) + " -> " + ListsText(diff.listsAfter) +
                            "): names may differ, devices are compared by their IDs") +
               lineEnd;
    if (!diff.leftOut.empty()) out += TerminalSafe("sanitized for sharing; left out: " + JoinedNames(diff.leftOut)) + lineEnd;
    std::string prints;
    for (const BusRow& row : BusTable) {
        const size_t bus = size_t(row.kind);
        if (diff.before[bus] != diff.after[bus] || diff.busBefore[row.kind] != diff.busAfter[row.kind])
            prints += std::string("; ") + row.shownName + " fingerprint " + Fingerprint(diff.before[bus], diff.busBefore[row.kind]) +
                      " -> " + Fingerprint(diff.after[bus], diff.busAfter[row.kind]);
    }
    if (prints.empty()) prints = diff.before[2] == diff.after[2] ? "; fingerprints unchanged"
                                                                 : "; machine fingerprint 0x" + HexText(diff.before[2], 1) +
                                                                       " -> 0x" + HexText(diff.after[2], 1);
    return out + std::to_string(diff.added) + " added, " + std::to_string(diff.removed) + " removed, " +
           std::to_string(diff.changed) + " changed" + prints + lineEnd;
}

std::string FormatDiffJson(const HardwareDiff& diff, const std::string& before, const std::string& after)
{
    std::string out = "{\n  \"format\": \"halvane-report-diff\",\n  \"formatVersion\": 1,\n";
    if (!diff.leftOut.empty()) {
        out += "  \"sanitized\": [";
        for (size_t i = 0; i < diff.leftOut.size(); ++i) out += (i ? ", " : "") + JsonString(diff.leftOut[i]);
        out += "],\n";
    }
    out += "  \"before\": " + JsonString(before) + ",\n  \"after\": " + JsonString(after) + ",\n";
    out += std::string("  \"matchedBy\": \"") +
           (diff.match == DiffMatch::InstanceId ? "instanceId" : diff.match == DiffMatch::Address ? "address" : "ids") +
           "\",\n";
    out += std::string("  \"idListsDiffer\": ") + (diff.idListsDiffer ? "true" : "false") + ",\n";
    out += std::string("  \"different\": ") + (HardwareDiffers(diff) ? "true" : "false") + ",\n";
    out += "  \"summary\": {\"added\": " + std::to_string(diff.added) + ", \"removed\": " + std::to_string(diff.removed) +
           ", \"changed\": " + std::to_string(diff.changed) + "},\n";
    out += "  \"fingerprints\": {\"before\": " + FingerprintsJson(diff.before) + ", \"after\": " +
           FingerprintsJson(diff.after) + "},\n";
    out += "  \"changes\": [";
    for (size_t i = 0; i < diff.entries.size(); ++i) {
        const DiffEntry& e = diff.entries[i];
        out += i ? ",\n    " : "\n    ";
        if (e.kind == DiffKind::Removed) {
            out += "{\"change\": \"removed\", \"device\": " + JsonDeviceObject(e.before) + "}";
        } else if (e.kind == DiffKind::Added) {
            out += "{\"change\": \"added\", \"device\": " + JsonDeviceObject(e.after) + "}";
        } else {
            std::string fields;
            for (const std::string& field : e.fields) fields += (fields.empty() ? "\"" : ", \"") + field + "\"";
            out += "{\"change\": \"changed\", \"fields\": [" + fields + "], \"before\": " + JsonDeviceObject(e.before) +
                   ", \"after\": " + JsonDeviceObject(e.after) + "}";
        }
    }
    out += diff.entries.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

int DiffDocuments(const std::string& beforeName, const std::string& beforeBytes, const std::string& afterName,
                  const std::string& afterBytes, bool json, const char* lineEnd, std::string& output,
                  std::string& error, const std::vector<std::string>& leftOut)
{
    SavedDocument before, after;
    if (!ReadSavedDocument(beforeBytes, before, error)) {
        error = beforeName + ": " + error;
        return 1;
    }
    if (!ReadSavedDocument(afterBytes, after, error)) {
        error = afterName + ": " + error;
        return 1;
    }
    HardwareDiff diff = CompareDocuments(before, after);
    if (!leftOut.empty()) SanitizeDiff(diff, leftOut);
    output = json ? FormatDiffJson(diff, beforeName, afterName) : FormatDiffText(diff, lineEnd);
    return HardwareDiffers(diff) ? 3 : 0;
}
