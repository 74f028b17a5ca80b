// Whether a device works as it could: a PCI Express link narrower than both
// its ends allow, AER error totals, a USB device running below the version
// it supports. The platform layers fill it; the judgments are made here
// once for every output.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

// A PCI Express link as the system reports it; a figure the system does
// not tell (absent, "Unknown" or 0 in sysfs) is nothing.
struct PciLink {
    std::optional<std::string> speed, maxSpeed;  // "8GT/s", "2.5GT/s"
    std::optional<uint32_t> width, maxWidth;     // lanes, 1 to 32
};

// Whether the function has a PCI Express link at all: any of its figures is
// known. A port whose own maxima the system calls unknown (as an emulated
// switch's downstream port may) still shows the speed and width it runs at.
bool HasLink(const PciLink& link);

// The three AER totals, in this order.
enum AerKind { AerCorrectable, AerNonFatal, AerFatal, AerKinds };

// The port of a USB device below its capability: whether it has a
// SuperSpeed peer (it could do better) or not (it limits the device).
enum class UsbPortPeer { Peer, NoPeer };

struct DeviceHealth {
    PciLink link;  // PCI Express: the function's own link
    PciLink port;  // the upstream bridge's link: its maxima are the port's capability
    // The kernel's totals are 64-bit: every value up to 2^64 - 1 is kept;
    // nothing where the system offers none.
    std::optional<uint64_t> aer[AerKinds];
    std::optional<std::string> usbVersion;  // USB: bcdUSB as "3.20"
    std::optional<UsbPortPeer> portPeer;    // known only for a device below its capability
    // Windows: the device manager's problem code (0: none, 22: disabled by
    // its user); nothing where the system does not tell it (Linux).
    std::optional<uint32_t> problemCode;
};

// The problem code the user set by disabling the device: no fault.
constexpr uint32_t ProblemDisabled = 22;

// Whether the link can be judged at all: its current width, its own maximum
// width and the port's maximum width are all known. Every output asks this
// before it says narrowed or not; otherwise the verdict is "not known".
bool LinkJudged(const DeviceHealth& health);
// A judged link whose current width is below the smaller of the device's
// and the port's maximum widths: a bad riser or slot. False when the link
// cannot be judged; the speed is never judged, as devices lower it when idle
// to save power.
bool LinkNarrowed(const DeviceHealth& health);
// A number as the kernel writes a USB speed in Mbit/s ("480", "1.5", "0")
// and as JSON writes it canonically: digits without a leading zero (but 0
// itself), then optionally a dot and digits not ending in 0; nothing else
// (no sign, exponent or space), at most 16 characters. Anything else the
// outputs treat as not known.
bool PlainDecimal(const std::string& text);
// A USB version as bcdUSB gives it: one or two digits, a dot, two digits
// ("3.20", "2.00"); anything else is not known.
bool UsbVersionForm(const std::string& text);
// Whether a USB device's capability can be judged: its USB version is known.
bool CapabilityJudged(const DeviceHealth& health);
// A USB 3.0 or later device running at 480M or less (speed in Mbit/s as
// the kernel writes it, "480", "1.5").
bool BelowCapability(const DeviceHealth& health, const std::optional<std::string>& speed);
// A known problem code other than 0 (none) and ProblemDisabled.
bool ProblemFault(const DeviceHealth& health);
// Any of the faults above: what the per-bus fault counts count.
bool HealthFault(const DeviceHealth& health, const std::optional<std::string>& speed);
