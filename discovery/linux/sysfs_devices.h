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
#include "discovery/device_health.h"
#include "discovery/fingerprint.h"

// What to read of each device; only what the chosen output needs is read.
enum SysfsField : unsigned {
    SysfsIds = 1,         // vendor and device (always read)
    SysfsDriver = 2,      // the bound driver's name
    SysfsClass = 4,       // PCI class; USB device class (the first interface's when 0)
    SysfsSubsystem = 8,   // PCI subsystem vendor and device
    SysfsRevision = 16,   // PCI revision, USB bcdDevice
    SysfsSpeed = 32,      // USB speed and device number
    SysfsStrings = 64,    // USB manufacturer and product strings
    SysfsParent = 128,    // PCI upstream bridge (from the device's real path)
    SysfsInterfaces = 256,  // USB interfaces with their class and driver
    SysfsAll = 511,
    // With SysfsStrings: each string only where the ID lists lack the name it
    // would stand for (the manufacturer for the vendor, the product for the
    // device), as the listing and the tree show them.
    SysfsStringsIfUnnamed = 512,
    // Whether the device works as it could: PCI Express link speed and
    // width (the port's maxima come from the upstream bridge, so with
    // SysfsParent), AER totals; USB version and, for a device below its
    // capability, whether its port has a SuperSpeed peer. Not in SysfsAll:
    // only the outputs that show it read these files.
    SysfsHealth = 1024,
    // PCI: the NUMA node the function is attached to; read only for the
    // outputs that show it.
    SysfsNuma = 2048,
    // USB: the device's serial number string; read only for the outputs
    // that show it (it names this one device: a sanitized document drops it).
    SysfsSerial = 4096,
};


struct UsbInterface {
    std::string name;     // "1-1.4:1.0"
    uint32_t classCode;   // class << 16 | subclass << 8 | protocol
    std::string driver;   // empty when none is bound
};

struct LinuxDevice {
    DeviceKind bus = DeviceKind::Pci;
    std::string address;  // PCI "0000:00:1f.2"; USB port path "1-1.4", root hub "usb1"
    uint32_t vendorId = 0, deviceId = 0;
    bool rootHub = false;
    bool bound = false;         // a driver is bound
    std::string driver;         // its name (SysfsDriver)
    bool hasClass = false;
    uint32_t classCode = 0;     // PCI: class << 16 | subclass << 8 | prog-if; USB: the same three bytes
    bool hasSubsystem = false;
    uint32_t subVendorId = 0, subDeviceId = 0;
    bool hasRevision = false;
    uint32_t revision = 0;      // PCI revision byte; USB bcdDevice
    std::string speed;          // USB, Mbit/s as the kernel writes it ("480", "1.5")
    uint32_t devnum = 0;        // USB device number on its bus
    std::string manufacturer, product;  // USB strings (SysfsStrings)
    std::string serial;         // USB serial number string (SysfsSerial); empty: not known
    std::optional<uint32_t> numaNode;  // PCI (SysfsNuma); the kernel's -1 is not known
    std::string parent;         // PCI: upstream bridge address or empty; USB: the parent hub's address
    std::vector<UsbInterface> interfaces;
    DeviceHealth health;        // SysfsHealth
};

// Every readable device of one bus in address order (PCI: domain, bus,
// device, function; USB: bus, root hub first, then the port path). A device
// whose vendor or device identifier is missing is left out. A bus folder
// that does not exist holds no devices; one that cannot be read is an error.
// A device folder or attribute that exists but cannot be read (refused, an
// I/O error) is named in failures as "PATH: reason", when given; a health
// file (SysfsHealth: link, AER, USB version and port) in healthFailures
// instead, as its figure is then only not known.
bool ReadSysfsDevices(const std::string& root, DeviceKind kind, unsigned fields, std::vector<LinuxDevice>& devices,
                      std::string& error, std::vector<std::string>* failures = nullptr,
                      std::vector<std::string>* healthFailures = nullptr);

// Feeds the registries and fingerprints from devices already read (PCI
// first, USB root hubs left out, as the Windows program sees them) and
// computes the three fingerprints.
void RecordLinuxDevices(const PerBus<std::vector<LinuxDevice>>& devices, const BusRegistries& registries,
                        ScanFingerprints& fingerprints);

// The devices of every bus in one list, in the buses' order; and one list
// split by bus, each keeping its order.
std::vector<LinuxDevice> AllDevices(PerBus<std::vector<LinuxDevice>>&& devices);
PerBus<std::vector<LinuxDevice>> DevicesByBus(const std::vector<LinuxDevice>& devices);

// One scan under root: each bus's devices and whether it could be read.
struct LinuxScan {
    PerBus<std::vector<LinuxDevice>> devices;
    PerBus<bool> read{{true, true}};
};
// Reads each bus but the ones onlyBus leaves out (-1: every bus, else the
// DeviceKind of the one bus wanted; a bus left out counts as read, with no
// devices). A bus that cannot be read is marked so, its message handed to
// onError; when that answers false the scan ends there, false.
bool ScanLinux(const std::string& root, unsigned fields, int onlyBus, LinuxScan& scan,
               const std::function<bool(const std::string& error)>& onError,
               std::vector<std::string>* failures = nullptr, std::vector<std::string>* healthFailures = nullptr);

// The registries and fingerprints of a scan's devices, as the report, the
// documents and the metrics show them, made in one place.
class ScanRecords {
public:
    explicit ScanRecords(const PerBus<std::vector<LinuxDevice>>& devices);
    ScanRecords(const ScanRecords&) = delete;
    ScanRecords& operator=(const ScanRecords&) = delete;
    PerBus<const DeviceRegistry*> Registries() const;
    const ScanFingerprints& Fingerprints() const { return fingerprints_; }

private:
    PerBus<std::optional<DeviceRegistry>> registries_;
    ScanFingerprints fingerprints_{};
};

// A whole scan under root (normally /sys): zeroes the fingerprints, clears
// and fills both registries, computes the three fingerprints. False with a
// message when root is not a readable sysfs tree or a bus folder, a device
// folder or an attribute cannot be read.
bool ScanSysfs(const std::string& root, const BusRegistries& registries, ScanFingerprints& fingerprints,
               std::string& error);

// The root must exist and hold a readable bus/ folder.
bool CheckSysfsRoot(const std::string& root, std::string& error);
