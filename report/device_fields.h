// Every field a device shows in the portable outputs, each declared once:
// its JSON member, its CSV column, its type, the buses that have it, its
// metrics label, how the diff words its change, whether it names this one
// device, and how a saved document's reader takes it back. The JSON device
// objects, the CSV header and rows, the metrics' device labels, the saved-
// document reader and the diff iterate this table; a new fact about a device
// is one row here (and its reader filling the record).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/device_details.h"

// How a field's value is typed, which decides how each output writes it.
enum class FieldType {
    Bus,      // JSON "PCI"; CSV PCI; label pci
    Id,       // a 16-bit identifier: JSON its number and, under hexKey, its four hex digits; CSV and label the digits
    Text,     // JSON a string or null; CSV terminal-safe (and spreadsheet-safe when untrusted)
    Number,   // JSON a number or null; CSV its digits or empty
    Decimal,  // a plain decimal kept as the kernel wrote it (USB speed): JSON a number or null; CSV as is
    Flag,     // JSON true, false or null; CSV true, false or empty
};

// Where the JSON device object holds a field: at its top, or in one of its
// objects, which is null as a whole where the device has none of it.
enum class FieldGroup { Device, Subsystem, Link, Aer };

// Which buses have a field.
enum : unsigned { OnPci = 1u << unsigned(DeviceKind::Pci), OnUsb = 1u << unsigned(DeviceKind::Usb), OnBoth = OnPci | OnUsb };

struct DeviceFieldRow {
    const char* json;           // member name in its group
    const char* hexKey;         // Id: the hex digits' member
    FieldGroup group;
    FieldType type;
    unsigned buses;             // OnPci, OnUsb, OnBoth
    const char* csv;            // column; null: not in the table
    int csvColumn;              // its place in the CSV row (the table's own order)
    const char* label;          // metrics label of halvane_device_info; null: none (never a name of one device)
    bool healthLabel;           // also a label of every health series
    bool required;              // a document's device must have it

    // The typed getter the type names (the others null).
    uint32_t (*id)(const NamedDevice& d);
    std::optional<std::string> (*text)(const NamedDevice& d);  // Bus, Text, Decimal: made from the record
    const std::optional<std::string>& (*stored)(const NamedDevice& d);  // or as the record holds it (no copy)
    std::optional<uint64_t> (*number)(const NamedDevice& d);
    std::optional<bool> (*flag)(const NamedDevice& d);
    // Text written to a spreadsheet: whether it comes from the device or the
    // system (a formula there must not run); null: never.
    bool (*untrusted)(const NamedDevice& d);

    // How a saved document's value is taken back (null: derived from other
    // fields, not read). Text, Decimal and Bus rows take text, the others
    // numbers up to max (Flag: 0 or 1).
    void (*setText)(NamedDevice& d, const std::optional<std::string>& value);
    void (*setNumber)(NamedDevice& d, const std::optional<uint64_t>& value);
    uint64_t max;

    // The diff: its name for the change, when it counts as changed (only
    // where both documents know it; by address or by IDs alone), how it is
    // worded, and its place among the changes of one device. Null: never a
    // change.
    const char* diffName;
    bool (*changed)(const NamedDevice& a, const NamedDevice& b, bool byAddress);
    std::string (*wording)(const NamedDevice& before, const NamedDevice& after);
    int diffRank;

    // A field that names this one device rather than its kind: how a
    // sanitized document leaves it out. Null: it does not.
    void (*leaveOut)(DeviceRecord& d);
};

// The rows, in the JSON device object's order.
const std::vector<DeviceFieldRow>& DeviceFieldTable();
// The same rows in the CSV row's order; the diff's rows in its order.
const std::vector<const DeviceFieldRow*>& CsvFields();
const std::vector<const DeviceFieldRow*>& DiffFieldRows();
// A Bus, Text or Decimal row's value: the record's own where it holds it,
// else made into scratch.
const std::optional<std::string>& TextOf(const DeviceFieldRow& row, const NamedDevice& d,
                                        std::optional<std::string>& scratch);
// A row's value as plain text, as a page or a label shows it: an
// identifier's four hex digits, a number's digits, a flag's true or false,
// the bus as shown; empty where it is not known.
std::string PlainValue(const DeviceFieldRow& row, const NamedDevice& d);
// The row of the device object's own members (not a group's) with that
// JSON name.
const DeviceFieldRow& DeviceMember(const char* json);
// Whether the device has any field of the group (the group's object is
// written, else null).
bool GroupPresent(FieldGroup group, const NamedDevice& d);
// The group's JSON member ("subsystem"); null for Device.
const char* GroupKey(FieldGroup group);

// How the diff and its listing lines say a driver ("(none)" for none) and a
// revision ("(unknown)").
std::string DriverOrNone(const NamedDevice& d);
std::string RevisionOrUnknown(const NamedDevice& d);
