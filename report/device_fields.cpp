#include "report/device_fields.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "catalogue/bus_table.h"
#include "catalogue/hex.h"

namespace {

using Text = std::optional<std::string>;
using Number = std::optional<uint64_t>;

Text NonEmpty(const Text& text)
{
    if (text && text->empty()) return std::nullopt;
    return text;
}

Number Known(const std::optional<uint32_t>& value)
{
    if (!value) return std::nullopt;
    return *value;
}

std::optional<uint32_t> Narrow(const Number& value)
{
    if (!value) return std::nullopt;
    return uint32_t(*value);
}

// A link's width of 0 lanes is no width the writer knew.
std::optional<uint32_t> Width(const Number& value)
{
    if (!value || *value == 0) return std::nullopt;
    return uint32_t(*value);
}

// "problem code 43" for a device that has one now, "problem code 28 -> 43"
// for one that had another, "problem code 43 cleared" for one that has none.
std::string ProblemCodeChange(uint32_t before, uint32_t after)
{
    if (after == 0) return "problem code " + std::to_string(before) + " cleared";
    return "problem code " + (before ? std::to_string(before) + " -> " : std::string()) + std::to_string(after);
}

class Rows {
public:
    explicit Rows(std::vector<DeviceFieldRow>& rows) : rows_(rows) {}
    DeviceFieldRow& Add(const char* json, FieldGroup group, FieldType type, unsigned buses, const char* csv = nullptr,
                        int csvColumn = -1)
    {
        DeviceFieldRow& row = rows_.emplace_back();
        row = DeviceFieldRow{};
        row.json = json;
        row.group = group;
        row.type = type;
        row.buses = buses;
        row.csv = csv;
        row.csvColumn = csvColumn;
        return row;
    }

private:
    std::vector<DeviceFieldRow>& rows_;
};

// Who the device is: bus, address, identifiers and their names.
void IdentityRows(Rows& rows)
{
    DeviceFieldRow* r = &rows.Add("bus", FieldGroup::Device, FieldType::Bus, OnBoth, "bus", 0);
    r->label = "bus", r->healthLabel = r->required = true;
    r->text = [](const NamedDevice& d) -> Text { return std::string(BusOf(d.bus).shownName); };
    r = &rows.Add("address", FieldGroup::Device, FieldType::Text, OnBoth, "address", 1);
    r->label = "address", r->healthLabel = true;
    r->stored = [](const NamedDevice& d) -> const Text& { return d.address; };
    r->setText = [](NamedDevice& d, const Text& v) { d.address = v; };
    // The platform's own name of the device. A Windows USB instance ID ends
    // in the device's serial number, so it names this one device: never a
    // label, left out of a sanitized document, and no change in the diff,
    // which may match devices by it.
    r = &rows.Add("instanceId", FieldGroup::Device, FieldType::Text, OnBoth, "instance_id", 33);
    r->text = [](const NamedDevice& d) { return d.instanceId; };
    r->untrusted = [](const NamedDevice&) { return true; };
    r->setText = [](NamedDevice& d, const Text& v) { d.instanceId = NonEmpty(v); };
    r->leaveOut = [](DeviceRecord& d) { d.instanceId.reset(); };
    r = &rows.Add("vendorId", FieldGroup::Device, FieldType::Id, OnBoth, "vendor_id", 2);
    r->hexKey = "vendorHex", r->label = "vendor_id", r->healthLabel = r->required = true, r->max = 0xFFFF;
    r->id = [](const NamedDevice& d) { return d.vendorId; };
    r->setNumber = [](NamedDevice& d, const Number& v) { d.vendorId = uint32_t(*v); };
    r = &rows.Add("deviceId", FieldGroup::Device, FieldType::Id, OnBoth, "device_id", 3);
    r->hexKey = "deviceHex", r->label = "device_id", r->healthLabel = r->required = true, r->max = 0xFFFF;
    r->id = [](const NamedDevice& d) { return d.deviceId; };
    r->setNumber = [](NamedDevice& d, const Number& v) { d.deviceId = uint32_t(*v); };
    r = &rows.Add("vendorName", FieldGroup::Device, FieldType::Text, OnBoth, "vendor", 4);
    r->label = "vendor";
    r->stored = [](const NamedDevice& d) -> const Text& { return d.names.vendor; };
    r->untrusted = [](const NamedDevice& d) { return d.names.vendorSource != NameSource::Ids; };
    r->setText = [](NamedDevice& d, const Text& v) { d.names.vendor = v; };
    r = &rows.Add("deviceName", FieldGroup::Device, FieldType::Text, OnBoth, "device", 5);
    r->label = "device";
    r->stored = [](const NamedDevice& d) -> const Text& { return d.names.device; };
    r->untrusted = [](const NamedDevice& d) { return d.names.deviceSource != NameSource::Ids; };
    r->setText = [](NamedDevice& d, const Text& v) { d.names.device = v; };
    r = &rows.Add("vendorNameSource", FieldGroup::Device, FieldType::Text, OnBoth, "vendor_name_source", 15);
    r->text = [](const NamedDevice& d) -> Text {
        if (!d.names.vendor) return std::nullopt;
        return std::string(NameSourceText(d.names.vendorSource));
    };
    r->setText = [](NamedDevice& d, const Text& v) { d.names.vendorSource = NameSourceFrom(v); };
    r = &rows.Add("deviceNameSource", FieldGroup::Device, FieldType::Text, OnBoth, "device_name_source", 16);
    r->text = [](const NamedDevice& d) -> Text {
        if (!d.names.device) return std::nullopt;
        return std::string(NameSourceText(d.names.deviceSource));
    };
    r->setText = [](NamedDevice& d, const Text& v) { d.names.deviceSource = NameSourceFrom(v); };
}

// Its kind: class, subsystem, revision.
void KindRows(Rows& rows)
{
    DeviceFieldRow* r = &rows.Add("class", FieldGroup::Device, FieldType::Text, OnBoth, "class", 6);
    r->label = "class";
    r->text = [](const NamedDevice& d) { return ClassCodeText(d); };
    r->setText = [](NamedDevice& d, const Text& v) {
        if (NonEmpty(v)) d.classCode = ClassCodeFrom(d.bus, *v);
    };
    r = &rows.Add("className", FieldGroup::Device, FieldType::Text, OnBoth, "class_name", 7);
    r->stored = [](const NamedDevice& d) -> const Text& { return d.names.className; };
    r->setText = [](NamedDevice& d, const Text& v) { d.names.className = v; };
    r = &rows.Add("vendorId", FieldGroup::Subsystem, FieldType::Id, OnPci, "subsystem_vendor_id", 8);
    r->hexKey = "vendorHex", r->required = true, r->max = 0xFFFF;
    r->id = [](const NamedDevice& d) { return d.subsystem->vendorId; };
    r->setNumber = [](NamedDevice& d, const Number& v) { d.subsystem.emplace().vendorId = uint32_t(*v); };
    r = &rows.Add("deviceId", FieldGroup::Subsystem, FieldType::Id, OnPci, "subsystem_device_id", 9);
    r->hexKey = "deviceHex", r->required = true, r->max = 0xFFFF;
    r->id = [](const NamedDevice& d) { return d.subsystem->deviceId; };
    r->setNumber = [](NamedDevice& d, const Number& v) { d.subsystem->deviceId = uint32_t(*v); };
    r = &rows.Add("name", FieldGroup::Subsystem, FieldType::Text, OnPci, "subsystem", 10);
    // Named only where there is a subsystem (NamesOf, the reader).
    r->stored = [](const NamedDevice& d) -> const Text& { return d.names.subsystem; };
    r->setText = [](NamedDevice& d, const Text& v) { d.names.subsystem = v; };
    r = &rows.Add("revision", FieldGroup::Device, FieldType::Text, OnBoth, "revision", 11);
    r->text = [](const NamedDevice& d) { return RevisionText(d); };
    r->setText = [](NamedDevice& d, const Text& v) {
        if (NonEmpty(v)) d.revision = RevisionFrom(d.bus, *v);
    };
    r->diffName = "revision", r->diffRank = 2;
    r->changed = [](const NamedDevice& a, const NamedDevice& b, bool) {
        return a.revision && b.revision && *a.revision != *b.revision;
    };
    r->wording = [](const NamedDevice& a, const NamedDevice& b) {
        return "rev " + RevisionOrUnknown(a) + " -> " + RevisionOrUnknown(b);
    };
}

// The bound driver's package: its version, date and provider, as the system
// states them (texts it does not check, so untrusted in a spreadsheet). A
// new version is the change a fleet looks for; a new date under the same
// version is the package rebuilt, a new provider another maker's package:
// each is a change of its own, the date only where the version stayed.
struct PackageFact {
    const char* json;
    const char* csv;
    int csvColumn;
    const char* label;
    const char* words;  // how the diff names it
    int diffRank;
    std::optional<std::string> DeviceRecord::*field;
};
const PackageFact PackageFacts[] = {
    {"driverVersion", "driver_version", 34, "driver_version", "driver version ", 7, &DeviceRecord::driverVersion},
    {"driverDate", "driver_date", 35, "driver_date", "driver date ", 8, &DeviceRecord::driverDate},
    {"driverProvider", "driver_provider", 36, "driver_provider", "driver provider ", 9, &DeviceRecord::driverProvider},
};

bool PackageChanged(const PackageFact& fact, const NamedDevice& a, const NamedDevice& b)
{
    const auto& before = a.*fact.field;
    const auto& after = b.*fact.field;
    if (!before || !after || *before == *after) return false;
    const bool newVersion = a.driverVersion && b.driverVersion && *a.driverVersion != *b.driverVersion;
    return fact.field != &DeviceRecord::driverDate || !newVersion;
}

template <size_t N>
void AddPackageRow(Rows& rows)
{
    const PackageFact& fact = PackageFacts[N];
    DeviceFieldRow& row = rows.Add(fact.json, FieldGroup::Device, FieldType::Text, OnBoth, fact.csv, fact.csvColumn);
    row.label = fact.label;
    row.text = [](const NamedDevice& d) { return d.*PackageFacts[N].field; };
    row.untrusted = [](const NamedDevice&) { return true; };
    row.setText = [](NamedDevice& d, const Text& v) { d.*PackageFacts[N].field = NonEmpty(v); };
    row.diffName = fact.json, row.diffRank = fact.diffRank;
    row.changed = [](const NamedDevice& a, const NamedDevice& b, bool) { return PackageChanged(PackageFacts[N], a, b); };
    row.wording = [](const NamedDevice& a, const NamedDevice& b) {
        return PackageFacts[N].words + *(a.*PackageFacts[N].field) + " -> " + *(b.*PackageFacts[N].field);
    };
}

void DriverPackageRows(Rows& rows)
{
    AddPackageRow<0>(rows);
    AddPackageRow<1>(rows);
    AddPackageRow<2>(rows);
    static_assert(sizeof PackageFacts / sizeof PackageFacts[0] == 3, "a row for each fact");
}

// What the system and the device tell of it: driver, speed, strings, place.
void FactRows(Rows& rows)
{
    DeviceFieldRow* r = &rows.Add("driver", FieldGroup::Device, FieldType::Text, OnBoth, "driver", 13);
    r->label = "driver";
    r->stored = [](const NamedDevice& d) -> const Text& { return d.driver; };
    r->setText = [](NamedDevice& d, const Text& v) { d.driver = NonEmpty(v); };
    r->diffName = "driver", r->diffRank = 0;
    r->changed = [](const NamedDevice& a, const NamedDevice& b, bool byAddress) { return byAddress && a.driver != b.driver; };
    r->wording = [](const NamedDevice& a, const NamedDevice& b) { return "driver " + DriverOrNone(a) + " -> " + DriverOrNone(b); };
    DriverPackageRows(rows);
    r = &rows.Add("speedMbps", FieldGroup::Device, FieldType::Decimal, OnUsb, "usb_speed", 12);
    r->stored = [](const NamedDevice& d) -> const Text& { return d.speed; };
    r->setText = [](NamedDevice& d, const Text& v) { d.speed = v; };
    r->diffName = "speed", r->diffRank = 3;
    r->changed = [](const NamedDevice& a, const NamedDevice& b, bool) { return a.speed && b.speed && *a.speed != *b.speed; };
    r->wording = [](const NamedDevice& a, const NamedDevice& b) { return "speed " + *a.speed + "M -> " + *b.speed + "M"; };
    r = &rows.Add("manufacturer", FieldGroup::Device, FieldType::Text, OnUsb);
    r->stored = [](const NamedDevice& d) -> const Text& { return d.manufacturer; };
    r->setText = [](NamedDevice& d, const Text& v) { d.manufacturer = NonEmpty(v); };
    r = &rows.Add("product", FieldGroup::Device, FieldType::Text, OnUsb);
    r->stored = [](const NamedDevice& d) -> const Text& { return d.product; };
    r->setText = [](NamedDevice& d, const Text& v) { d.product = NonEmpty(v); };
    r = &rows.Add("parent", FieldGroup::Device, FieldType::Text, OnBoth);
    r->stored = [](const NamedDevice& d) -> const Text& { return d.parent; };
    r->setText = [](NamedDevice& d, const Text& v) { d.parent = NonEmpty(v); };
    r = &rows.Add("numaNode", FieldGroup::Device, FieldType::Number, OnPci, "numa_node", 31);
    r->number = [](const NamedDevice& d) { return Known(d.numaNode); };
    r->setNumber = [](NamedDevice& d, const Number& v) { d.numaNode = Narrow(v); };
    r->max = 1023;
    // It names this one device: never a label, left out of a sanitized document.
    r = &rows.Add("serial", FieldGroup::Device, FieldType::Text, OnUsb, "serial", 32);
    r->stored = [](const NamedDevice& d) -> const Text& { return d.serial; };
    r->untrusted = [](const NamedDevice&) { return true; };
    r->setText = [](NamedDevice& d, const Text& v) { d.serial = NonEmpty(v); };
    r->leaveOut = [](DeviceRecord& d) { d.serial.reset(); };
}

// The PCI Express link: the function's own and its port's maxima.
void LinkRows(Rows& rows)
{
    using Speed = std::optional<std::string> PciLink::*;
    using Lanes = std::optional<uint32_t> PciLink::*;
    struct Figure {
        const char* json;
        const char* csv;
        bool port;
        Speed speed;
        Lanes lanes;
    };
    static const Figure figures[] = {{"speed", "link_speed", false, &PciLink::speed, nullptr},
                                     {"width", "link_width", false, nullptr, &PciLink::width},
                                     {"maxSpeed", "link_max_speed", false, &PciLink::maxSpeed, nullptr},
                                     {"maxWidth", "link_max_width", false, nullptr, &PciLink::maxWidth},
                                     {"portMaxSpeed", "port_max_speed", true, &PciLink::maxSpeed, nullptr},
                                     {"portMaxWidth", "port_max_width", true, nullptr, &PciLink::maxWidth}};
    // Each figure's getter and setter, made from its place in the health.
    static const struct {
        const Text& (*stored)(const NamedDevice&);
        Number (*number)(const NamedDevice&);
        void (*setText)(NamedDevice&, const Text&);
        void (*setNumber)(NamedDevice&, const Number&);
    } access[] = {
        {[](const NamedDevice& d) -> const Text& { return d.health.link.speed; }, nullptr,
         [](NamedDevice& d, const Text& v) { d.health.link.speed = NonEmpty(v); }, nullptr},
        {nullptr, [](const NamedDevice& d) { return Known(d.health.link.width); }, nullptr,
         [](NamedDevice& d, const Number& v) { d.health.link.width = Width(v); }},
        {[](const NamedDevice& d) -> const Text& { return d.health.link.maxSpeed; }, nullptr,
         [](NamedDevice& d, const Text& v) { d.health.link.maxSpeed = NonEmpty(v); }, nullptr},
        {nullptr, [](const NamedDevice& d) { return Known(d.health.link.maxWidth); }, nullptr,
         [](NamedDevice& d, const Number& v) { d.health.link.maxWidth = Width(v); }},
        {[](const NamedDevice& d) -> const Text& { return d.health.port.maxSpeed; }, nullptr,
         [](NamedDevice& d, const Text& v) { d.health.port.maxSpeed = NonEmpty(v); }, nullptr},
        {nullptr, [](const NamedDevice& d) { return Known(d.health.port.maxWidth); }, nullptr,
         [](NamedDevice& d, const Number& v) { d.health.port.maxWidth = Width(v); }},
    };
    for (size_t i = 0; i < sizeof figures / sizeof figures[0]; ++i) {
        const bool speed = figures[i].speed != nullptr;
        DeviceFieldRow& r = rows.Add(figures[i].json, FieldGroup::Link, speed ? FieldType::Text : FieldType::Number,
                                     OnPci, figures[i].csv, 17 + int(i));
        r.stored = access[i].stored, r.number = access[i].number;
        r.setText = access[i].setText, r.setNumber = access[i].setNumber;
        r.max = 32;
    }
    DeviceFieldRow* r = &rows.Add("narrowed", FieldGroup::Link, FieldType::Flag, OnPci, "link_narrowed", 23);
    r->flag = [](const NamedDevice& d) -> std::optional<bool> {
        if (!LinkJudged(d.health)) return std::nullopt;
        return LinkNarrowed(d.health);
    };
    r->diffName = "narrowed", r->diffRank = 4;
    r->changed = [](const NamedDevice& a, const NamedDevice& b, bool) {
        return LinkJudged(a.health) && LinkJudged(b.health) && LinkNarrowed(a.health) != LinkNarrowed(b.health);
    };
    r->wording = [](const NamedDevice&, const NamedDevice& b) {
        return LinkNarrowed(b.health) ? "link narrowed to x" + std::to_string(*b.health.link.width)
                                      : std::string("link no longer narrowed");
    };
}

// AER totals, USB capability, problem code, installed state.
void HealthRows(Rows& rows)
{
    static const char* const aer[AerKinds][2] = {
        {"correctable", "aer_correctable"}, {"nonFatal", "aer_nonfatal"}, {"fatal", "aer_fatal"}};
    static Number (*const totals[AerKinds])(const NamedDevice&) = {
        [](const NamedDevice& d) { return d.health.aer[AerCorrectable]; },
        [](const NamedDevice& d) { return d.health.aer[AerNonFatal]; },
        [](const NamedDevice& d) { return d.health.aer[AerFatal]; }};
    static void (*const setTotals[AerKinds])(NamedDevice&, const Number&) = {
        [](NamedDevice& d, const Number& v) { d.health.aer[AerCorrectable] = v; },
        [](NamedDevice& d, const Number& v) { d.health.aer[AerNonFatal] = v; },
        [](NamedDevice& d, const Number& v) { d.health.aer[AerFatal] = v; }};
    for (int kind = 0; kind < AerKinds; ++kind) {
        DeviceFieldRow& row = rows.Add(aer[kind][0], FieldGroup::Aer, FieldType::Number, OnPci, aer[kind][1], 24 + kind);
        row.number = totals[kind], row.setNumber = setTotals[kind];
        row.max = std::numeric_limits<uint64_t>::max();
    }
    DeviceFieldRow* r = &rows.Add("usbVersion", FieldGroup::Device, FieldType::Text, OnUsb, "usb_version", 27);
    r->stored = [](const NamedDevice& d) -> const Text& { return d.health.usbVersion; };
    // A version not of bcdUSB's form is not known, never a change.
    r->setText = [](NamedDevice& d, const Text& v) { d.health.usbVersion = v && UsbVersionForm(*v) ? v : std::nullopt; };
    r = &rows.Add("belowCapability", FieldGroup::Device, FieldType::Flag, OnUsb, "below_capability", 28);
    r->flag = [](const NamedDevice& d) -> std::optional<bool> {
        if (!CapabilityJudged(d.health)) return std::nullopt;
        return BelowCapability(d.health, d.speed);
    };
    r->diffName = "belowCapability", r->diffRank = 5;
    r->changed = [](const NamedDevice& a, const NamedDevice& b, bool) {
        return CapabilityJudged(a.health) && CapabilityJudged(b.health) &&
               BelowCapability(a.health, a.speed) != BelowCapability(b.health, b.speed);
    };
    r->wording = [](const NamedDevice&, const NamedDevice& b) {
        return std::string(BelowCapability(b.health, b.speed) ? "now below its capability" : "no longer below its capability");
    };
    r = &rows.Add("portCouldDoBetter", FieldGroup::Device, FieldType::Flag, OnUsb, "port_could_do_better", 29);
    r->flag = [](const NamedDevice& d) -> std::optional<bool> {
        if (!d.health.portPeer) return std::nullopt;
        return *d.health.portPeer == UsbPortPeer::Peer;
    };
    r->max = 1;
    r->setNumber = [](NamedDevice& d, const Number& v) { d.health.portPeer = *v ? UsbPortPeer::Peer : UsbPortPeer::NoPeer; };
    r = &rows.Add("problemCode", FieldGroup::Device, FieldType::Number, OnBoth, "problem_code", 30);
    r->number = [](const NamedDevice& d) { return Known(d.health.problemCode); };
    r->setNumber = [](NamedDevice& d, const Number& v) { d.health.problemCode = Narrow(v); };
    r->max = 0xFFFFFFFF;
    r->diffName = "problemCode", r->diffRank = 6;
    r->changed = [](const NamedDevice& a, const NamedDevice& b, bool) {
        return a.health.problemCode && b.health.problemCode && *a.health.problemCode != *b.health.problemCode;
    };
    r->wording = [](const NamedDevice& a, const NamedDevice& b) {
        return ProblemCodeChange(*a.health.problemCode, *b.health.problemCode);
    };
    r = &rows.Add("installed", FieldGroup::Device, FieldType::Flag, OnBoth, "installed", 14);
    r->required = true, r->max = 1;
    r->flag = [](const NamedDevice& d) -> std::optional<bool> { return d.installed; };
    r->setNumber = [](NamedDevice& d, const Number& v) { d.installed = *v != 0; };
    r->diffName = "installed", r->diffRank = 1;
    r->changed = [](const NamedDevice& a, const NamedDevice& b, bool byAddress) { return !byAddress && a.installed != b.installed; };
    r->wording = [](const NamedDevice&, const NamedDevice& b) {
        return std::string(b.installed ? "now installed" : "no longer installed");
    };
}

std::vector<DeviceFieldRow> MakeTable()
{
    std::vector<DeviceFieldRow> table;
    table.reserve(48);  // no row moves once made
    Rows rows(table);
    IdentityRows(rows);
    KindRows(rows);
    FactRows(rows);
    LinkRows(rows);
    HealthRows(rows);
    return table;
}

}  // namespace

const std::vector<DeviceFieldRow>& DeviceFieldTable()
{
    static const std::vector<DeviceFieldRow> table = MakeTable();
    return table;
}

const std::vector<const DeviceFieldRow*>& CsvFields()
{
    static const std::vector<const DeviceFieldRow*> columns = [] {
        std::vector<const DeviceFieldRow*> list;
        for (const DeviceFieldRow& row : DeviceFieldTable())
            if (row.csv) list.push_back(&row);
        std::sort(list.begin(), list.end(), [](auto a, auto b) { return a->csvColumn < b->csvColumn; });
        return list;
    }();
    return columns;
}

const std::vector<const DeviceFieldRow*>& DiffFieldRows()
{
    static const std::vector<const DeviceFieldRow*> fields = [] {
        std::vector<const DeviceFieldRow*> list;
        for (const DeviceFieldRow& row : DeviceFieldTable())
            if (row.diffName) list.push_back(&row);
        std::sort(list.begin(), list.end(), [](auto a, auto b) { return a->diffRank < b->diffRank; });
        return list;
    }();
    return fields;
}

bool GroupPresent(FieldGroup group, const NamedDevice& d)
{
    switch (group) {
    case FieldGroup::Subsystem: return d.subsystem.has_value();
    case FieldGroup::Link: return HasLink(d.health.link);
    case FieldGroup::Aer: return d.health.aer[AerCorrectable] || d.health.aer[AerNonFatal] || d.health.aer[AerFatal];
    default: return true;
    }
}

const char* GroupKey(FieldGroup group)
{
    static const char* const keys[] = {nullptr, "subsystem", "link", "aer"};
    return keys[int(group)];
}

const std::vector<IdentifyingDeviceField>& IdentifyingDeviceFields()
{
    static const std::vector<IdentifyingDeviceField> fields = [] {
        std::vector<IdentifyingDeviceField> list;
        for (const DeviceFieldRow& row : DeviceFieldTable())
            if (row.leaveOut) list.push_back({row.json, row.leaveOut});
        return list;
    }();
    return fields;
}

const std::optional<std::string>& TextOf(const DeviceFieldRow& row, const NamedDevice& d,
                                        std::optional<std::string>& scratch)
{
    if (row.stored) return row.stored(d);
    scratch = row.text(d);
    return scratch;
}

std::string PlainValue(const DeviceFieldRow& row, const NamedDevice& d)
{
    std::optional<std::string> scratch;
    switch (row.type) {
    case FieldType::Id: return GroupPresent(row.group, d) ? HexText(row.id(d), 4) : std::string();
    case FieldType::Number: {
        const Number number = row.number(d);
        return number ? std::to_string(*number) : std::string();
    }
    case FieldType::Flag: {
        const std::optional<bool> flag = row.flag(d);
        return !flag ? "" : *flag ? "true" : "false";
    }
    default: return TextOf(row, d, scratch).value_or("");
    }
}

const DeviceFieldRow& DeviceMember(const char* json)
{
    for (const DeviceFieldRow& row : DeviceFieldTable())
        if (row.group == FieldGroup::Device && std::strcmp(row.json, json) == 0) return row;
    std::abort();  // a name not in the table is the program's own mistake
}

std::string DriverOrNone(const NamedDevice& d)
{
    return d.driver.value_or("(none)");
}

std::string RevisionOrUnknown(const NamedDevice& d)
{
    return RevisionText(d).value_or("(unknown)");
}
