// The Linux edition's extra names, generated from the class sections of the
// ID lists and the PCI list's subsystem lines. Built into halvane-report only;
// the Windows program does not carry them.
#pragma once
#include <cstdint>

struct ClassEntry {
    uint32_t key;   // level (1 class, 2 subclass, 3 prog-if/protocol) << 24 | class << 16 | sub << 8 | third
    uint32_t name;  // offset into LinuxTableNames
};

struct SubsystemEntry {
    uint16_t vendorId, deviceId, subVendorId, subDeviceId;
    uint32_t name;  // offset into LinuxTableNames
};

extern const char LinuxTableNames[];
extern const ClassEntry PciClassTable[];
extern const int32_t PciClassTableCount;
extern const ClassEntry UsbClassTable[];
extern const int32_t UsbClassTableCount;
extern const SubsystemEntry PciSubsystemTable[];
extern const int32_t PciSubsystemTableCount;

// A PCI function's class as lspci names it: the subclass's name, else the
// class's; null when the list has neither. classCode is the 24-bit value of
// sysfs "class" (class, subclass, programming interface).
const char* PciClassName(uint32_t classCode);
// The programming interface's name, or null.
const char* PciProgIfName(uint32_t classCode);
// A USB class's name (class only, as lsusb names it), or null.
const char* UsbClassName(uint32_t usbClass);
// The name of a subsystem line of the PCI list, or null.
const char* PciSubsystemName(uint32_t vendorId, uint32_t deviceId, uint32_t subVendorId, uint32_t subDeviceId);
