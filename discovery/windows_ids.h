// What the Windows device-setup service tells of a device in texts and
// numbers, turned into the device record's forms: the class, subsystem and
// revision inside hardware and compatible IDs, the PCI address from the bus
// number and address, the USB port path from the location paths, the serial
// inside the instance ID and the driver's date. Portable, so every rule is
// tested natively; every text here comes from a device and is read bounded,
// with exact digit counts, never trusted to be well formed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/device_record.h"

// The strings of a REG_MULTI_SZ value of size bytes: up to the empty string
// that ends the list or the end of the data, whichever comes first; a last
// string without its NUL still counts. At most maxStrings are given.
std::vector<std::string_view> SplitMultiString(const char* data, size_t size, size_t maxStrings = 64);

// PCI class from a "CC_xxxx" (class, subclass) or "CC_xxxxxx" (and
// programming interface) part of one hardware or compatible ID, as
// class << 16 | subclass << 8 | interface.
std::optional<uint32_t> PciClassFromId(std::string_view id);

// USB class from one compatible ID's "Class_xx&SubClass_xx&Prot_xx" (the
// subclass and protocol parts may be missing: then 0), in the same form.
std::optional<uint32_t> UsbClassFromId(std::string_view id);

// "SUBSYS_ddddvvvv": the subsystem's device first, then its vendor.
std::optional<SubsystemIds> SubsystemFromId(std::string_view id);

// PCI "REV_xx" (the revision byte); USB "REV_xxxx" (bcdDevice, so
// "REV_1211" gives 0x1211). The other kind's digit count is no revision.
std::optional<uint32_t> RevisionFromId(DeviceKind kind, std::string_view id);

// A USB interface node's ID ("USB\VID_046D&PID_C52B&REV_1211&MI_01"): the
// node is part of a device, not a device of its own.
bool IsUsbInterfaceId(std::string_view id);

// A root hub's hardware ID: "USB\ROOT_HUB30&VID8086&PID8C31&REV0004" (also
// ROOT_HUB20 and the older ROOT_HUB): the host controller's vendor and
// device, and the revision where the ID has one.
struct RootHubId {
    uint32_t vendorId = 0, deviceId = 0;
    std::optional<uint32_t> revision;
};
std::optional<RootHubId> RootHubFromId(std::string_view id);

// The segment a device's location information names ("PCI segment 1 bus 2,
// device 3, function 4" on a machine with more than one segment); nothing
// when it names none (one segment: "PCI bus 1, device 2, function 3").
std::optional<uint32_t> PciSegmentFromLocationInfo(std::string_view text);

// "dddd:bb:dd.f" from the segment, SPDRP_BUSNUMBER and SPDRP_ADDRESS (the
// device in the high word, the function in the low); nothing when a part is
// beyond what PCI can have.
std::optional<std::string> PciAddress(uint32_t segment, uint32_t bus, uint32_t address);

// A USB location path, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)": the
// host controller's own location path before "#USBROOT(", the root hub's
// index on it, and the ports from the root hub down (empty for the root hub
// itself). Nothing for a path without USBROOT or with a malformed part.
struct UsbLocation {
    std::string controller;      // "PCIROOT(0)#PCI(1400)"
    uint32_t root = 0;           // USBROOT(n)
    std::vector<uint32_t> ports; // 2, 1
};
std::optional<UsbLocation> ParseUsbLocationPath(std::string_view path);

// The address a USB device is listed under: its host controller's PCI
// address (or, when the controller is not listed, its location path), then
// the ports as the Linux edition writes them: "0000:00:14.0-2.1"; a root hub
// "usb@0000:00:14.0". A root hub other than the controller's first adds its
// index: "0000:00:14.0/1-2.1", "usb1@0000:00:14.0".
std::string UsbPortPath(std::string_view controller, const UsbLocation& location);

// The serial number a USB device's instance ID carries: Windows makes a
// device's serial the instance ID's last part when the serial is unique,
// and makes up a part holding '&' otherwise. Nothing for a part with '&',
// an empty one, or one longer than any serial (126 characters).
std::optional<std::string> SerialFromInstanceId(std::string_view instanceId);

// A FILETIME (100 ns ticks since 1601-01-01 UTC) as "YYYY-MM-DD"; nothing
// beyond the year 9999.
std::optional<std::string> IsoDateFromFileTime(uint64_t ticks);
