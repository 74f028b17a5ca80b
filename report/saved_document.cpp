#include "report/saved_document.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

#include "report/device_fields.h"
#include "report/report_content.h"

using Json = nlohmann::json;

namespace {

// Walks the text for the parser and keeps count of the bytes it has taken,
// so a refusal in the middle of the text can say where it happened.
struct CountingIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* at;
    size_t* taken;
    reference operator*() const { return *at; }
    CountingIterator& operator++()
    {
        ++at;
        ++*taken;
        return *this;
    }
    CountingIterator operator++(int)
    {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at == other.at; }
    bool operator!=(const CountingIterator& other) const { return at != other.at; }
};

struct TooDeep {};
struct TooMany {};

// Builds the tree as the parser reads the text, in one pass: every value is
// counted and every container's depth checked before it is added, so a
// hostile document is stopped before it is deeper or larger than ours can
// be, and the time taken stays linear in the text.
class BoundedBuilder {
public:
    explicit BoundedBuilder(Json& root) : dom_(root) {}

    bool null() { return Count() && dom_.null(); }
    bool boolean(bool value) { return Count() && dom_.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return Count() && dom_.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return Count() && dom_.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& text)
    {
        return Count() && dom_.number_float(value, text);
    }
    bool string(Json::string_t& value) { return Count() && dom_.string(value); }
    bool binary(Json::binary_t& value) { return Count() && dom_.binary(value); }
    bool key(Json::string_t& value) { return dom_.key(value); }
    bool start_object(std::size_t size) { return Open() && dom_.start_object(size); }
    bool end_object() { return --depth_, dom_.end_object(); }
    bool start_array(std::size_t size) { return Open() && dom_.start_array(size); }
    bool end_array() { return --depth_, dom_.end_array(); }
    template <typename Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error)
    {
        return dom_.parse_error(position, token, error);
    }

private:
    bool Count()
    {
        if (++values_ > SavedDocumentMaxValues) throw TooMany{};
        return true;
    }
    bool Open()
    {
        if (depth_ >= SavedDocumentMaxDepth) throw TooDeep{};
        ++depth_;
        return Count();
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    int depth_ = 0;
    size_t values_ = 0;
};

// Empties value from its leaves up. The library's own destruction of a
// container first copies its elements to a list it allocates; when memory
// has run out while the tree was built, that allocation would end the
// program. Taken apart this way, only empty containers are destroyed, which
// needs no memory. Our trees are at most SavedDocumentMaxDepth deep.
void Dismantle(Json& value)
{
    if (value.is_array()) {
        Json::array_t& elements = value.get_ref<Json::array_t&>();
        while (!elements.empty()) {
            Dismantle(elements.back());
            elements.pop_back();
        }
    } else if (value.is_object()) {
        Json::object_t& members = value.get_ref<Json::object_t&>();
        while (!members.empty()) {
            const auto last = std::prev(members.end());
            Dismantle(last->second);
            members.erase(last);
        }
    }
}

struct DismantledAtEnd {
    Json& root;
    ~DismantledAtEnd() { Dismantle(root); }
};

// A field's problem, with the path that names it ("devices[3].vendorId").
struct Refusal {
    std::string message;
};

[[noreturn]] void Refuse(const std::string& message)
{
    throw Refusal{message};
}

const Json& Field(const Json& object, const char* name, const std::string& path)
{
    const auto found = object.find(name);
    if (found == object.end()) Refuse(path + name + " is missing");
    return *found;
}

uint64_t Unsigned64(const Json& object, const char* name, const std::string& path, uint64_t max)
{
    const Json& value = Field(object, name, path);
    if (!value.is_number_integer() || (!value.is_number_unsigned() && value.get<int64_t>() < 0) ||
        value.get<uint64_t>() > max)
        Refuse(path + name + " is not a number from 0 to " + std::to_string(max));
    return value.get<uint64_t>();
}

uint32_t Unsigned(const Json& object, const char* name, const std::string& path, uint32_t max)
{
    return uint32_t(Unsigned64(object, name, path, max));
}

// A number in one spelling whatever the document's: an integer's digits (a
// whole number written as 480.0 or 4.8e2 included, up to 2^53), else the
// shortest text that reads back as the same double ("1.5").
std::string NumberText(const Json& number)
{
    if (number.is_number_float()) {
        const double value = number.get<double>();
        if (value >= 0 && value <= 9007199254740992.0 && value == double(uint64_t(value)))
            return std::to_string(uint64_t(value));
    }
    return number.dump();
}

// A string, or nothing for null or a field the document does not have.
std::optional<std::string> OptionalText(const Json& object, const char* name, const std::string& path)
{
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) Refuse(path + name + " is neither a string nor null");
    return found->get<std::string>();
}

bool Boolean(const Json& object, const char* name, const std::string& path)
{
    const Json& value = Field(object, name, path);
    if (!value.is_boolean()) Refuse(path + name + " is not true or false");
    return value.get<bool>();
}

DeviceKind Bus(const Json& object, const std::string& path)
{
    const std::optional<std::string> bus = OptionalText(object, "bus", path);
    for (const BusRow& row : BusTable)
        if (bus == std::string(row.shownName)) return row.kind;
    Refuse(path + "bus is neither \"PCI\" nor \"USB\"");
}

// One field of a document's device, as its row's type takes it back:
// identifiers and the installed state must be there; any other field may be
// null or missing (not known).
void ReadField(const Json& object, const DeviceFieldRow& row, const std::string& at, NamedDevice& d)
{
    if (row.type == FieldType::Bus) {
        d.bus = Bus(object, at);
        return;
    }
    if (!row.setText && !row.setNumber) return;  // derived from the others
    if (row.type == FieldType::Text) {
        row.setText(d, OptionalText(object, row.json, at));
        return;
    }
    const auto found = object.find(row.json);
    if (!row.required && (found == object.end() || found->is_null())) return;
    if (row.type == FieldType::Flag) {
        row.setNumber(d, Boolean(object, row.json, at) ? 1 : 0);
        return;
    }
    if (row.type == FieldType::Decimal) {
        // The kernel's text ("480", "1.5") as the writer had it; compared as
        // a number, so another spelling of it (480.0, 4.8e2) is the same.
        if (!found->is_number() || found->get<double>() < 0) Refuse(at + row.json + " is neither a number nor null");
        row.setText(d, NumberText(*found));
        return;
    }
    row.setNumber(d, Unsigned64(object, row.json, at, row.max));
}

// A device as the field table reads it back, each group's fields from its
// object (documents before a group's fields have none of them: not known,
// so never a change).
NamedDevice Device(const Json& entry, const std::string& path)
{
    if (!entry.is_object()) Refuse(path + " is not an object");
    const std::string at = path + ".";
    NamedDevice d;
    FieldGroup group = FieldGroup::Device;
    const Json* object = &entry;
    std::string objectPath = at;
    for (const DeviceFieldRow& row : DeviceFieldTable()) {
        if (row.group != group) {
            group = row.group;
            object = &entry;
            objectPath = at;
            if (group != FieldGroup::Device) {
                const char* key = GroupKey(group);
                const auto found = entry.find(key);
                object = nullptr;
                if (found != entry.end() && !found->is_null()) {
                    if (!found->is_object()) Refuse(at + key + " is neither an object nor null");
                    object = &*found;
                    objectPath = at + key + ".";
                }
            }
        }
        if (object) ReadField(*object, row, objectPath, d);
    }
    return d;
}

// A document without a devices array: the grouped buses, one entry per pair.
void DevicesFromBuses(const Json& root, std::vector<NamedDevice>& devices)
{
    const Json& buses = Field(root, "buses", "");
    if (!buses.is_array()) Refuse("buses is not an array");
    for (size_t b = 0; b < buses.size(); ++b) {
        const std::string busPath = "buses[" + std::to_string(b) + "]";
        if (!buses[b].is_object()) Refuse(busPath + " is not an object");
        const DeviceKind bus = Bus(buses[b], busPath + ".");
        const Json& vendors = Field(buses[b], "vendors", busPath + ".");
        if (!vendors.is_array()) Refuse(busPath + ".vendors is not an array");
        for (size_t v = 0; v < vendors.size(); ++v) {
            const std::string vendorPath = busPath + ".vendors[" + std::to_string(v) + "].";
            if (!vendors[v].is_object()) Refuse(vendorPath + " is not an object");
            const uint32_t vendorId = Unsigned(vendors[v], "id", vendorPath, 0xFFFF);
            const std::optional<std::string> vendorName = OptionalText(vendors[v], "name", vendorPath);
            const Json& list = Field(vendors[v], "devices", vendorPath);
            if (!list.is_array()) Refuse(vendorPath + "devices is not an array");
            for (size_t i = 0; i < list.size(); ++i) {
                const std::string path = vendorPath + "devices[" + std::to_string(i) + "].";
                if (!list[i].is_object()) Refuse(path + " is not an object");
                NamedDevice d;
                d.bus = bus;
                d.vendorId = vendorId;
                d.names.vendor = vendorName;
                d.deviceId = Unsigned(list[i], "id", path, 0xFFFF);
                d.names.device = OptionalText(list[i], "name", path);
                d.installed = Boolean(list[i], "installed", path);
                devices.push_back(std::move(d));
            }
        }
    }
}

void ReadFields(const Json& root, SavedDocument& document)
{
    if (!root.is_object() || OptionalText(root, "format", "") != std::string("halvane-report"))
        Refuse("not a halvane-report document (its \"format\" is not \"halvane-report\")");
    const Json& version = Field(root, "formatVersion", "");
    if (!version.is_number_integer() || version.get<int64_t>() < 1 || version.get<int64_t>() > 3)
        Refuse("formatVersion " + version.dump() + " is not one this program reads (1, 2 or 3)");
    document.formatVersion = int(version.get<int64_t>());

    const Json& prints = Field(root, "fingerprints", "");
    if (!prints.is_object()) Refuse("fingerprints is not an object");
    document.pciFingerprint = Unsigned(prints, "pci", "fingerprints.", 0xFFFFFFFF);
    document.usbFingerprint = Unsigned(prints, "usb", "fingerprints.", 0xFFFFFFFF);
    document.machineFingerprint = Unsigned(prints, "machine", "fingerprints.", 0xFFFFFFFF);

    const auto lists = root.find("idLists");
    if (lists != root.end()) {
        if (!lists->is_array()) Refuse("idLists is not an array");
        for (size_t i = 0; i < lists->size(); ++i) {
            const std::string path = "idLists[" + std::to_string(i) + "].";
            const Json& list = (*lists)[i];
            if (!list.is_object()) Refuse(path + " is not an object");
            document.idLists.push_back({OptionalText(list, "bus", path).value_or(""),
                                        OptionalText(list, "version", path).value_or(""),
                                        OptionalText(list, "date", path).value_or("")});
        }
    }

    // A sanitized document names what it left out; the summary it lacks is
    // never compared, and its devices lack only what the list names.
    const auto sanitized = root.find("sanitized");
    if (sanitized != root.end()) {
        if (!sanitized->is_array()) Refuse("sanitized is not an array");
        for (size_t i = 0; i < sanitized->size(); ++i) {
            if (!(*sanitized)[i].is_string()) Refuse("sanitized[" + std::to_string(i) + "] is not a string");
            document.sanitized.push_back((*sanitized)[i].get<std::string>());
        }
    }

    // Which program wrote it: the Windows program's summary is its system
    // variables, the Linux edition's its own facts.
    const auto summary = root.find("summary");
    if (summary != root.end() && summary->is_array()) {
        int named = 0, wanted = 0;
        for (int i = 0; i < SystemSummaryVariableCount; ++i) {
            if (SystemSummaryVariables[i].identifying) continue;
            ++wanted;
            for (const Json& fact : *summary)
                if (fact.is_object() && OptionalText(fact, "name", "summary[].") == std::string(SystemSummaryVariables[i].name)) {
                    ++named;
                    break;
                }
        }
        document.windows = wanted > 0 && named == wanted;
    }

    const auto devices = root.find("devices");
    std::vector<NamedDevice> pairs;
    if (devices == root.end() || root.contains("buses")) DevicesFromBuses(root, pairs);
    for (const NamedDevice& d : pairs)
        document.countedPairs.push_back(uint64_t(d.bus) << 32 | uint64_t(d.vendorId) << 16 | d.deviceId);
    std::sort(document.countedPairs.begin(), document.countedPairs.end());
    if (devices == root.end()) {
        document.devices = std::move(pairs);
    } else {
        if (!devices->is_array()) Refuse("devices is not an array");
        for (size_t i = 0; i < devices->size(); ++i)
            document.devices.push_back(Device((*devices)[i], "devices[" + std::to_string(i) + "]"));
    }
    document.addressed = true;
    for (const NamedDevice& d : document.devices) document.addressed = document.addressed && d.address.has_value();
}

}  // namespace

bool SavedDocument::Counted(const NamedDevice& d) const
{
    return std::binary_search(countedPairs.begin(), countedPairs.end(),
                              uint64_t(d.bus) << 32 | uint64_t(d.vendorId) << 16 | d.deviceId);
}

std::string TooLargeForDocument()
{
    return "larger than " + std::to_string(SavedDocumentMaxBytes >> 20) + " MiB, so not a document of ours";
}

std::string TextPosition(const std::string& text, size_t offset)
{
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n') ++line, lineStart = i + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

bool ReadSavedDocument(const std::string& bytes, SavedDocument& document, std::string& error)
{
    document = SavedDocument{};
    if (bytes.find_first_not_of(" \t\r\n") == std::string::npos) {
        error = "the file is empty";
        return false;
    }
    if (bytes.size() > SavedDocumentMaxBytes) {
        error = TooLargeForDocument();
        return false;
    }
    size_t taken = 0;
    const CountingIterator first{bytes.data(), &taken}, last{bytes.data() + bytes.size(), &taken};
    // The tree is built without recursing, and never deeper than ours, so
    // neither it nor its destruction recurses deeply.
    Json root;
    const DismantledAtEnd dismantled{root};
    try {
        BoundedBuilder builder(root);
        Json::sax_parse(first, last, &builder);
    } catch (const TooDeep&) {
        error = TextPosition(bytes, taken > 0 ? taken - 1 : 0) + ": nested deeper than " +
                std::to_string(SavedDocumentMaxDepth) + " levels, so not a document of ours";
        return false;
    } catch (const TooMany&) {
        error = TextPosition(bytes, taken > 0 ? taken - 1 : 0) + ": more than " +
                std::to_string(SavedDocumentMaxValues) + " values, so not a document of ours";
        return false;
    } catch (const Json::parse_error& e) {
        // The parser's text names the token it expected; its own position
        // prefix is replaced by ours.
        std::string what = e.what();
        const size_t colon = what.find(": ");
        what = colon == std::string::npos ? what : what.substr(colon + 2);
        // The lexer counts the end of the text as one more character read.
        const bool atEnd = e.byte > bytes.size();
        error = TextPosition(bytes, e.byte > 0 ? e.byte - 1 : 0) + ": " + (atEnd ? "the document ends early (truncated?): " : "not JSON: ") + what;
        return false;
    } catch (const Json::exception& e) {
        // A number beyond what a double holds (1e999) is valid JSON the
        // parser still cannot keep; no document of ours has one.
        std::string what = e.what();
        const size_t bracket = what.find("] ");
        error = TextPosition(bytes, taken > 0 ? taken - 1 : 0) + ": not a document of ours: " +
                (bracket == std::string::npos ? what : what.substr(bracket + 2));
        return false;
    }
    try {
        ReadFields(root, document);
    } catch (const Refusal& refusal) {
        error = refusal.message;
        return false;
    } catch (const Json::exception& e) {
        error = std::string("not a halvane-report document: ") + e.what();
        return false;
    }
    return true;
}
