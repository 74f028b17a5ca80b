// Whether the present devices work as they could, as the device-setup
// service tells it: each device's problem code (the device manager's "This
// device cannot start. (Code 10)"), and for PCI Express the link's width and
// speed with the maxima of the device and of the port above it. Read only
// for documents that show health; the window and the report never ask.
#pragma once
#include <windows.h>
#include <setupapi.h>
#include <devpropdef.h>

#include <optional>

#include "discovery/pair_health.h"

// SetupDiGetDevicePropertyW, which Debian's headers declare only for newer
// targets and systems before Vista lack: looked up when a reader starts;
// without it nothing is known of any device's health.
using GetDevicePropertyCall = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, const DEVPROPKEY*, DEVPROPTYPE*, PBYTE, DWORD,
                                            PDWORD, DWORD);

// A 32-bit number by key; nothing when the device lacks it (ERROR_NOT_FOUND),
// the read fails or the service answers with anything but four bytes of an
// integer type. One call.
std::optional<uint32_t> ReadNumberProperty(GetDevicePropertyCall call, HDEVINFO set,
                                           SP_DEVINFO_DATA* device, const DEVPROPKEY& key);

// A device's own health: its problem code and, for PCI, its link (the
// current and greatest speed and width), one call for each.
DeviceHealth ReadOwnHealth(GetDevicePropertyCall call, HDEVINFO set, SP_DEVINFO_DATA* device,
                           DeviceKind kind);

// A port's greatest speed and width: the capability a link below it is
// judged by.
PciLink ReadPortMaxima(GetDevicePropertyCall call, HDEVINFO set, SP_DEVINFO_DATA* port);
