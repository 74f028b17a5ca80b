// What the Linux edition's outputs (listing, tree, JSON, metrics) say about
// one device: its names from the built-in tables and its values as text.
#pragma once
#include <optional>
#include <string>

#include "discovery/linux/sysfs_devices.h"
#include "report/device_details.h"

// The tables' name, or nothing when they do not hold one.
std::optional<std::string> ListedVendor(DeviceKind kind, uint32_t vendorId);
std::optional<std::string> ListedDevice(DeviceKind kind, uint32_t vendorId, uint32_t deviceId);

// The same without a copy: the tables' own text, or null.
const char* ListedVendorText(DeviceKind kind, uint32_t vendorId);
const char* ListedDeviceText(DeviceKind kind, uint32_t vendorId, uint32_t deviceId);

// The names -l, -t and JSON show: the table's; for a USB device the tables
// lack, its own manufacturer or product string on one line, as lsusb does
// (fromDevice set); else nothing.
std::optional<std::string> ShownVendorName(const LinuxDevice& device, bool& fromDevice);
std::optional<std::string> ShownDeviceName(const LinuxDevice& device, bool& fromDevice);

// PCI: the subclass's (else the class's) name; USB: the class's name.
// Nothing when the device's class is unknown or was not read.
std::optional<std::string> ClassName(const LinuxDevice& device);
// PCI "0200" (class and subclass), USB "03"; "" when the class was not read.
std::string ClassCode(const LinuxDevice& device);

// A PCI subsystem's name: the subsystem vendor's name and the list's
// subsystem line, else the device's own name when the subsystem identifiers
// repeat the device's. Nothing when the tables lack either part, or the
// device has no subsystem (not read, or vendor 0000 or ffff).
std::optional<std::string> SubsystemName(const LinuxDevice& device);
// The subsystem as lspci shows it, "Device" standing for what the tables
// lack: before its bracketed IDs (idsFollow) "Lenovo Device", else
// "Lenovo Device 2163" or "Device 17aa:2163".
std::string SubsystemText(const LinuxDevice& device, bool idsFollow);
bool HasSubsystem(const LinuxDevice& device);

// USB speed as lsusb -t writes it ("480M"); "" when unknown.
std::string SpeedText(const LinuxDevice& device);
// PCI "01"; USB bcdDevice "12.11"; "" when not read.
std::string RevisionText(const LinuxDevice& device);

// What the JSON document and the metrics say of each device.
DeviceDetails LinuxDeviceDetail(const LinuxDevice& device);
std::vector<DeviceDetails> LinuxDeviceDetails(const std::vector<LinuxDevice>& devices);
