// One present device as the JSON document's devices array and the metrics
// describe it. Bus, identifiers, names and the installed state are known on
// every platform; the other fields only where the platform tells them (the
// Linux edition reads them from sysfs): empty or nothing elsewhere, which the
// JSON writes as null and the metrics as an empty label.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/bus_table.h"
#include "catalogue/device_registry.h"
#include "catalogue/system_names.h"
#include "discovery/device_health.h"

struct DeviceSubsystem {
    uint32_t vendorId = 0, deviceId = 0;
    std::optional<std::string> name;  // nothing when the tables lack it
};

// Where a name comes from: the built-in ID tables, the device's own strings
// (a USB device's manufacturer and product, Linux), or the operating
// system's description of it (Windows) where the tables lack the name.
enum class NameSource { Ids, Device, System };

// The documents' spelling: "ids", "device", "system".
const char* NameSourceText(NameSource source);
// The source a document names; Ids for any other text or none.
NameSource NameSourceFrom(const std::optional<std::string>& text);

struct DeviceDetails {
    DeviceKind bus = DeviceKind::Pci;
    uint32_t vendorId = 0, deviceId = 0;
    // UTF-8; nothing when the ID tables lack the identifier.
    std::optional<std::string> vendorName, deviceName;
    // Where each name comes from (meaningful only for a name that is there).
    NameSource vendorNameSource = NameSource::Ids, deviceNameSource = NameSource::Ids;
    bool installed = false;  // a driver is bound (Linux) / the device is installed (Windows)

    std::optional<std::string> address;  // PCI "0000:00:1f.2", USB port path "1-1.4"
    std::string classCode;               // PCI "0200" (class, subclass), USB "03"
    std::optional<std::string> className;
    std::optional<DeviceSubsystem> subsystem;
    std::string revision;  // PCI "01", USB bcdDevice "12.11"
    std::string driver;    // the bound driver's name
    std::string speed;     // USB, Mbit/s as the kernel writes it ("480", "1.5")
    std::string manufacturer, product;  // USB strings
    std::string parent;    // upstream bridge or hub address
    std::optional<uint32_t> numaNode;  // PCI: the NUMA node it is attached to
    std::string serial;    // USB serial number string; empty: not known (IdentifyingDeviceFields)
    DeviceHealth health;   // PCI Express link, AER totals, USB version
};

// The device fields whose value names this one device rather than its kind
// (a serial number, the serial part of an instance ID): a sanitized document
// leaves them out. A field that is such joins with one row here, beside its
// declaration above; every document then drops it, and lists its key in
// what it says was left out. The list is fixed: a document is never
// sanitized by searching its text.
struct IdentifyingDeviceField {
    const char* key;                       // as the JSON document names it
    void (*leaveOut)(DeviceDetails& device);  // empties it, as for a device without one
};
// The rows: the USB serial number ("serial").
const std::vector<IdentifyingDeviceField>& IdentifyingDeviceFields();

// The device with its identifying fields left out.
DeviceDetails Sanitized(DeviceDetails device);

// The devices a document lists, each made when its turn comes, so that a
// platform holding many need not keep all their details at once.
struct DeviceList {
    size_t count = 0;
    std::function<DeviceDetails(size_t index)> at;
};
// The list over devices held whole (they must outlive it).
DeviceList ListOf(const std::vector<DeviceDetails>& devices);
// The same devices, each sanitized as it is made.
DeviceList SanitizedList(DeviceList devices);

// The names' converter to UTF-8 (ReportSources::nameToUtf8); null: none.
using NameToUtf8 = std::string (*)(const std::string& name);

// A registry name in UTF-8 ("(null)" for none).
std::string RegistryName(const char* name, NameToUtf8 toUtf8);

// A name of the tables (ListedVendorName, ListedDeviceName) as the details
// hold it: nothing when the tables lack it, else in UTF-8.
std::optional<std::string> ListedName(const char* tableName, NameToUtf8 toUtf8 = nullptr);

// What the registries alone tell: one entry per vendor and device pair, in
// the order found, PCI first.
std::vector<DeviceDetails> RegistryDevices(const PerBus<const DeviceRegistry*>& registries,
                                           NameToUtf8 toUtf8 = nullptr);

// Each name the tables lack that the system has, marked as the system's.
void NameUnlisted(std::vector<DeviceDetails>& devices, const SystemNames& names);
