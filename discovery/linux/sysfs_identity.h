// Two facts sysfs gives of a device beyond its identifiers: where it sits
// in the kernel's device tree, and the version of the module that drives it.
// Both are read under a sysfs root ("/sys", or a tree given with --sys-root)
// and never leave it; what cannot be read, or is not as the kernel makes it,
// is not known.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

// A link target longer than this is not the kernel's: not followed.
constexpr size_t DevicePathLimit = 1024;
// A module's version is a short line ("3.2.6-k", "2.1.4.0-NAPI"); a longer
// file is not one.
constexpr size_t ModuleVersionLimit = 256;

// The device's path under the device tree in udev's DEVPATH form:
// "/devices/pci0000:00/0000:00:1f.2", a USB device
// "/devices/pci0000:00/0000:00:14.0/usb1/1-1". listFolder is its bus's list
// relative to root ("bus/pci/devices"), name the device's entry in it, the
// kernel's link into the device tree (one readlink; its target taken apart
// by name, never by following further links). Not known when the entry is
// no link, its target is longer than DevicePathLimit, leads anywhere but a
// folder below root/devices, or does not resolve (missing, a loop).
std::optional<std::string> SysfsDevicePath(const std::string& root, const std::string& listFolder,
                                           const std::string& name);

// The version of the module bound to a device: driverFolder is the device's
// driver folder relative to root, as reached through the device's "driver"
// link ("bus/pci/devices/0000:00:19.0/driver") or the bus's list of drivers
// ("bus/pci/drivers/e1000e"). The module is the one the driver folder's
// "module" link names (drivers/xhci_hcd may belong to module xhci_pci), and
// the version its root/module/MODULE/version file's first line, as read
// (the outputs make its bytes safe). Not known without a module link (a
// driver built into the kernel), for a module that states no version, and
// when the file is empty, unreadable, a link or longer than
// ModuleVersionLimit.
std::optional<std::string> SysfsModuleVersion(const std::string& root, const std::string& driverFolder);
