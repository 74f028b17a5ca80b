// The metrics of both editions in the text format the textfile collectors of
// node_exporter and windows_exporter read: one info series per device,
// device counts per bus and class, the scan's health (devices without a
// driver, whether each bus could be read, when the scan ran), the devices'
// health (PCI Express links, AER totals, USB capability, Windows problem
// codes, faults per bus) and the three fingerprints, each family with HELP
// and TYPE lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/bus_table.h"
#include "discovery/fingerprint.h"
#include "report/device_details.h"
#include "text/output_sink.h"

// A label value: the text's backslashes doubled, then terminal-safe
// (controls, bidirectional controls and bytes that are not valid UTF-8
// shown as \x1b, \u202e, \xNN), then backslash and quote escaped as the
// text format requires. Two texts never give one value.
std::string PrometheusLabelValue(const std::string& text);

// What the metrics say of the scan itself. A bus that could not be read is
// written as such (its success series 0) with neither devices, count of
// devices without a driver nor fingerprint, and the machine fingerprint is
// left out too: an empty bus would pass for a hardware change.
struct ScanHealth {
    PerBus<bool> read{{true, true}};
    int64_t scanTime = 0;  // seconds since 1970 (UTC)
};

// leftOut: sanitized metrics' list of what they leave out
// (LeftOutWhenSanitized), one halvane_sanitized series each.
void WritePrometheus(OutputSink& out, const DeviceList& devices, const ScanFingerprints& fingerprints,
                     const ScanHealth& health, const std::vector<std::string>& leftOut = {});
std::string FormatPrometheus(const std::vector<NamedDevice>& devices, const ScanFingerprints& fingerprints,
                             const ScanHealth& health, const std::vector<std::string>& leftOut = {});
