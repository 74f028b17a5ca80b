// The Linux platform layer: the present PCI and USB devices read from sysfs,
// with what Linux knows of each (address, class, subsystem, revision, driver,
// USB speed and topology), and the scan that feeds the registries and
// fingerprints from them through the same RecordIds as the Windows scan.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_registry.h"
#include "discovery/device_record.h"
#include "discovery/fingerprint.h"
#include "discovery/scan_records.h"

// Every readable device of one bus in address order (PCI: domain, bus,
// device, function; USB: bus, root hub first, then the port path). A device
// whose vendor or device identifier is missing is left out. A bus folder
// that does not exist holds no devices; one that cannot be read is an error.
// A device folder or attribute that exists but cannot be read (refused, an
// I/O error) is named in failures as "PATH: reason", when given; a health
// file (FieldHealth: link, AER, USB version and port) in healthFailures
// instead, as its figure is then only not known. Only the fields asked for
// are read: the others stay not known. FieldHealth reads the class too
// (judging a link needs to know the bridges); the PCI Express port's
// maxima come from the upstream bridge, so with FieldParent.
// FieldInstanceId fills instanceId with the device's path in the device
// tree; FieldDriverPackage (which reads the driver too) driverVersion with
// its driver's module version, where the module states one.
bool ReadSysfsDevices(const std::string& root, DeviceKind kind, DeviceFields fields, std::vector<DeviceRecord>& devices,
                      std::string& error, std::vector<std::string>* failures = nullptr,
                      std::vector<std::string>* healthFailures = nullptr);

// The identifiers of devices already read in the order the scan records
// them: PCI first, each bus in the sorted order of its addresses, USB root
// hubs left out, as the Windows program sees them.
std::vector<ScannedIds> LinuxScanned(const PerBus<std::vector<DeviceRecord>>& devices);

// Feeds the registries and fingerprints from devices already read (PCI
// first, USB root hubs left out, as the Windows program sees them) and
// computes the three fingerprints.
void RecordLinuxDevices(const PerBus<std::vector<DeviceRecord>>& devices, const BusRegistries& registries,
                        ScanFingerprints& fingerprints);

// The devices of every bus in one list, in the buses' order; and one list
// split by bus, each keeping its order.
std::vector<DeviceRecord> AllDevices(PerBus<std::vector<DeviceRecord>>&& devices);
PerBus<std::vector<DeviceRecord>> DevicesByBus(const std::vector<DeviceRecord>& devices);

// One scan under root: each bus's devices and whether it could be read.
struct LinuxScan {
    PerBus<std::vector<DeviceRecord>> devices;
    PerBus<bool> read{{true, true}};
};
// Reads each bus but the ones onlyBus leaves out (-1: every bus, else the
// DeviceKind of the one bus wanted; a bus left out counts as read, with no
// devices). A bus that cannot be read is marked so, its message handed to
// onError; when that answers false the scan ends there, false.
bool ScanLinux(const std::string& root, DeviceFields fields, int onlyBus, LinuxScan& scan,
               const std::function<bool(const std::string& error)>& onError,
               std::vector<std::string>* failures = nullptr, std::vector<std::string>* healthFailures = nullptr);

// A whole scan under root (normally /sys): zeroes the fingerprints, clears
// and fills both registries, computes the three fingerprints. False with a
// message when root is not a readable sysfs tree or a bus folder, a device
// folder or an attribute cannot be read.
bool ScanSysfs(const std::string& root, const BusRegistries& registries, ScanFingerprints& fingerprints,
               std::string& error);

// The root must exist and hold a readable bus/ folder.
bool CheckSysfsRoot(const std::string& root, std::string& error);
