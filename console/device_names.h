// What the Linux edition's outputs (listing, tree, JSON, metrics) say about
// one device: its names from the built-in tables and its values as text.
#pragma once
#include <optional>
#include <string>

#include <vector>

#include "discovery/device_record.h"
#include "report/device_details.h"

// The tables' name, or nothing when they do not hold one.
std::optional<std::string> ListedVendor(DeviceKind kind, uint32_t vendorId);
std::optional<std::string> ListedDevice(DeviceKind kind, uint32_t vendorId, uint32_t deviceId);

// The same without a copy: the tables' own text, or null.
const char* ListedVendorText(DeviceKind kind, uint32_t vendorId);
const char* ListedDeviceText(DeviceKind kind, uint32_t vendorId, uint32_t deviceId);

// The names -l, -t and the documents show, by the one naming rule
// (NamesOf) over the built-in tables: the table's; for a USB device the
// tables lack, its own manufacturer or product string on one line, as
// lsusb does; else nothing. Without the class and subsystem names.
DeviceNames LinuxNames(const DeviceRecord& device);

// PCI: the subclass's (else the class's) name; USB: the class's name.
// Nothing when the device's class is unknown or was not read.
std::optional<std::string> ClassName(const DeviceRecord& device);

// A PCI subsystem's name: the subsystem vendor's name and the list's
// subsystem line, else the device's own name when the subsystem identifiers
// repeat the device's. Nothing when the tables lack either part, or the
// device has no subsystem (not read, or vendor 0000 or ffff).
std::optional<std::string> SubsystemName(const DeviceRecord& device);
// The subsystem as lspci shows it, "Device" standing for what the tables
// lack: before its bracketed IDs (idsFollow) "Lenovo Device", else
// "Lenovo Device 2163" or "Device 17aa:2163".
std::string SubsystemText(const DeviceRecord& device, bool idsFollow);
bool HasSubsystem(const DeviceRecord& device);

// USB speed as lsusb -t writes it ("480M"); "" when unknown.
std::string SpeedText(const DeviceRecord& device);

// What the documents and the metrics say of each device: the record with
// all its names.
NamedDevice LinuxNamed(const DeviceRecord& device);
std::vector<NamedDevice> LinuxNamedDevices(const std::vector<DeviceRecord>& devices);
