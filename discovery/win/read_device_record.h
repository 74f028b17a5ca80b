// The present PCI and USB devices as device records, from the Windows
// device-setup service: one record per device (two identical cards are two
// records), each property the fields ask for read at most once per device.
// Only documents ask for records; the window's scan and the report go
// through ScanBuses and never come here.
#pragma once
#include <windows.h>
#include <setupapi.h>

#include <functional>
#include <vector>

#include "catalogue/bus_table.h"
#include "discovery/device_record.h"
#include "discovery/scan_records.h"

struct DeviceRecordListing {
    std::vector<DeviceRecord> records;  // PCI in listing order, then USB
    // For each bus, whether its enumeration ran to its end and every listed
    // device's hardware IDs and install state could be read.
    PerBus<bool> complete;
    // Every device node the walk saw whose first hardware ID names a vendor
    // and device, in the order seen: interface nodes too, root hubs not, as
    // the window's scan records them (RecordDevice), so the registries and
    // fingerprints derived from it (RecordScanned) are the window's.
    std::vector<ScannedIds> scanned;
};

// Every present PCI and USB device with the facts of `wanted` (the bus,
// identifiers, install state and address always). A property a device lacks
// or that cannot be read leaves its field empty; it never drops the device.
// USB interface nodes ("...&MI_nn") are no records: they become the
// interfaces of the device above them, and a device whose own class is 0
// or unknown takes its first interface's. A parent is given only when the
// device above is itself listed.
// With FieldSystemNames, the system's manufacturer and description are
// read only for a device whose vendor or device name the ID tables lack,
// as listed tells (null: for every device).
struct ListedNames {
    std::function<bool(DeviceKind bus, uint32_t vendorId)> vendor;
    std::function<bool(DeviceKind bus, uint32_t vendorId, uint32_t deviceId)> device;
};
DeviceRecordListing ListDeviceRecords(DeviceFields wanted, const ListedNames* listed = nullptr);
