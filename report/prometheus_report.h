// The metrics of both editions in the text format the textfile collectors of
// node_exporter and windows_exporter read: one info series per device,
// device counts per bus and class, and the three fingerprints, each family
// with HELP and TYPE lines.
#pragma once
#include <string>
#include <vector>

#include "discovery/fingerprint.h"
#include "report/device_details.h"

// A label value: terminal-safe (controls, bidirectional controls and bytes
// that are not valid UTF-8 shown as \x1b, \u202e, \xNN), then backslash
// and quote escaped.
std::string PrometheusLabelValue(const std::string& text);

std::string FormatPrometheus(const std::vector<DeviceDetails>& devices, const ScanFingerprints& fingerprints);
