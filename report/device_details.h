// A present device as every output shows it: its record (the facts a reader
// filled, discovery/device_record.h) with the names derived from them. The
// names come from one rule (NameDevice): the built-in ID tables, else the
// device's own strings (a USB device's manufacturer and product, Linux),
// else the names the system gives (Windows). A saved document's devices are
// read back into the same shape.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/bus_table.h"
#include "catalogue/device_registry.h"
#include "discovery/device_record.h"

// Where a name comes from: the built-in ID tables, the device's own strings
// (a USB device's manufacturer and product, Linux), or the operating
// system's description of it (Windows) where the tables lack the name.
enum class NameSource { Ids, Device, System };

// The documents' spelling: "ids", "device", "system".
const char* NameSourceText(NameSource source);
// The source a document names; Ids for any other text or none.
NameSource NameSourceFrom(const std::optional<std::string>& text);

// The names an output shows for a device, UTF-8; nothing where no source
// has one.
struct DeviceNames {
    std::optional<std::string> vendor, device;
    // Where each name comes from (meaningful only for a name that is there).
    NameSource vendorSource = NameSource::Ids, deviceSource = NameSource::Ids;
    std::optional<std::string> className;  // the class's (PCI: subclass's) name in the tables
    std::optional<std::string> subsystem;  // a PCI subsystem's name in the tables
};

struct NamedDevice : DeviceRecord {
    DeviceNames names;
};

// The tables' names for a device's vendor and device identifiers, as the
// caller's tables hold them (null: not listed), and their converter to
// UTF-8 (null: already UTF-8).
using NameToUtf8 = std::string (*)(const std::string& name);
struct TableNames {
    const char* vendor = nullptr;
    const char* device = nullptr;
    NameToUtf8 toUtf8 = nullptr;
};

// The naming rule every output follows, for the vendor and for the device:
// the tables' name; else, for a USB device, its own manufacturer or product
// string kept on one line (a blank one unused), as lsusb does; else the
// system's name (systemVendorName, systemDeviceName); else nothing.
DeviceNames NamesOf(const DeviceRecord& record, const TableNames& listed);
// The record with those names (className and subsystem left to the caller,
// whose tables know classes).
NamedDevice NameDevice(DeviceRecord record, const TableNames& listed);

// The class code as the documents write it: PCI "0200" (class and
// subclass), USB "03"; nothing when not known.
std::optional<std::string> ClassCodeText(const DeviceRecord& device);
// PCI "01"; USB bcdDevice "12.11"; nothing when not known.
std::optional<std::string> RevisionText(const DeviceRecord& device);
// The same texts read back (a document's): nothing for any text these two
// would not write.
std::optional<uint32_t> ClassCodeFrom(DeviceKind bus, const std::string& text);
std::optional<uint32_t> RevisionFrom(DeviceKind bus, const std::string& text);

// The device fields whose value names this one device rather than its kind
// (a serial number, the serial part of an instance ID): a sanitized document
// leaves them out. They are the rows of the device field table
// (report/device_fields.h) that say how to leave them out; every document
// then drops them, and lists their keys in what it says was left out. The
// list is fixed: a document is never sanitized by searching its text.
struct IdentifyingDeviceField {
    const char* key;                         // as the JSON document names it
    void (*leaveOut)(DeviceRecord& device);  // empties it, as for a device without one
};
const std::vector<IdentifyingDeviceField>& IdentifyingDeviceFields();

// The device with its identifying fields left out.
NamedDevice Sanitized(NamedDevice device);

// The devices a document lists, each made when its turn comes, so that a
// platform holding many need not keep all their details at once.
struct DeviceList {
    size_t count = 0;
    std::function<NamedDevice(size_t index)> at;
};
// The list over devices held whole (they must outlive it).
DeviceList ListOf(const std::vector<NamedDevice>& devices);
// The same devices, each sanitized as it is made.
DeviceList SanitizedList(DeviceList devices);

// A registry name in UTF-8 ("(null)" for none).
std::string RegistryName(const char* name, NameToUtf8 toUtf8);

// A name of the tables (ListedVendorName, ListedDeviceName) as an output
// shows it: nothing when the tables lack it, else in UTF-8.
std::optional<std::string> ListedName(const char* tableName, NameToUtf8 toUtf8 = nullptr);

// What the registries alone tell: one entry per vendor and device pair, in
// the order found, PCI first, each named by NameDevice from the registry's
// tables.
std::vector<NamedDevice> RegistryDevices(const PerBus<const DeviceRegistry*>& registries, NameToUtf8 toUtf8 = nullptr);
