// The kernel's device events as its uevent netlink socket sends them: one
// datagram per event, "ACTION@DEVPATH" and then KEY=VALUE fields, each ending
// with a NUL byte.
#pragma once
#include <cstddef>
#include <string>

struct UeventMessage {
    std::string action;     // "add", "remove", "bind", "unbind", "change", ...
    std::string devpath;    // "/devices/pci0000:00/0000:00:1d.0/usb2/2-1"
    std::string subsystem;  // "pci", "usb", "input", ...
    std::string devtype;    // USB: "usb_device" or "usb_interface"
};

// False for what is not a kernel event: udev's own messages (which start
// with "libudev"), a header without "@" and a path, fields without "=",
// an ACTION or DEVPATH field that contradicts the header.
bool ParseUevent(const char* data, size_t size, UeventMessage& message);

// An event that can change the PCI or USB devices or their drivers: the pci
// subsystem, and USB devices (not their interfaces).
bool IsDeviceEvent(const UeventMessage& message);

// The sysfs name the event is about: the last part of its path
// ("0000:02:00.0", "2-1").
std::string UeventDeviceName(const UeventMessage& message);
