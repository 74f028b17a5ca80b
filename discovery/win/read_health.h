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
#include <string>
#include <vector>

#include "discovery/pair_health.h"

// One enumeration's health reads: each recorded device while the list is
// walked, then the ports once it has been walked (opening a parent adds it
// to the set, which must not change under the walk).
class HealthReader {
public:
    explicit HealthReader(DeviceKind kind);
    void ReadDevice(HDEVINFO set, SP_DEVINFO_DATA* device, uint32_t vendorId, uint32_t deviceId);
    // Reads each parent named once and hands every device's health to table,
    // in listing order.
    void Finish(HDEVINFO set, PairHealth& table);

    // SetupDiGetDevicePropertyW, which Debian's headers declare only for
    // newer targets and systems before Vista lack: looked up when a reader
    // is made; without it nothing is known of any device.
    using GetDevicePropertyCall = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, const DEVPROPKEY*, DEVPROPTYPE*, PBYTE,
                                                DWORD, PDWORD, DWORD);

private:
    struct DeviceRead {
        uint32_t vendorId, deviceId;
        DeviceHealth health;
        std::wstring parent;  // instance id; empty when not known
    };
    DeviceKind kind;
    GetDevicePropertyCall getProperty;
    std::vector<DeviceRead> devices;
};

// A 32-bit number by key; nothing when the device lacks it (ERROR_NOT_FOUND),
// the read fails or the service answers with anything but four bytes of an
// integer type. One call.
std::optional<uint32_t> ReadNumberProperty(HealthReader::GetDevicePropertyCall call, HDEVINFO set,
                                           SP_DEVINFO_DATA* device, const DEVPROPKEY& key);

// A device's own health: its problem code and, for PCI, its link (the
// current and greatest speed and width), one call for each.
DeviceHealth ReadOwnHealth(HealthReader::GetDevicePropertyCall call, HDEVINFO set, SP_DEVINFO_DATA* device,
                           DeviceKind kind);

// A port's greatest speed and width: the capability a link below it is
// judged by.
PciLink ReadPortMaxima(HealthReader::GetDevicePropertyCall call, HDEVINFO set, SP_DEVINFO_DATA* port);
