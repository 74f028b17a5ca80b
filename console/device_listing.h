// The device listing (-l, one line per device in address order, -v adding
// detail lines) and the topology tree (-t: the PCI bridge hierarchy and the
// USB ports), as text with LF line ends.
#pragma once
#include <string>
#include <vector>

#include "discovery/linux/sysfs_devices.h"
#include "report/output_formats.h"
#include "text/output_sink.h"

// The fields each form needs read.
DeviceFields ListingFields(bool verbose);
DeviceFields TreeFields();
// What a document of the format table needs read.
DeviceFields DocumentFields(DocumentFormat format);

// One device's line, without line end:
//   PCI "0000:00:03.0 Ethernet controller [0200]: Red Hat, Inc. Virtio 1.0 network device [1af4:1041] (rev 01),
//        subsystem: Red Hat, Inc. Virtio 1.0 network device, driver: virtio-pci"
//   USB "1-1.4 Human Interface Device [03]: Logitech, Inc. Unifying Receiver [046d:c52b] (rev 12.11),
//        speed: 12M, driver: usb"
std::string DeviceLine(const DeviceRecord& device);
void PutDeviceLine(OutputSink& out, const DeviceRecord& device);

// Whole, or written into out.
std::string FormatDeviceList(const std::vector<DeviceRecord>& devices, bool verbose);
void WriteDeviceList(OutputSink& out, const std::vector<DeviceRecord>& devices, bool verbose);
std::string FormatDeviceTree(const PerBus<std::vector<DeviceRecord>>& devices);
void WriteDeviceTree(OutputSink& out, const PerBus<std::vector<DeviceRecord>>& devices);
