// The Linux edition's metrics in the text format node_exporter's textfile
// collector reads: one info series per device, device counts per bus and
// class, and the three fingerprints, each family with HELP and TYPE lines.
#pragma once
#include <string>
#include <vector>

#include "discovery/fingerprint.h"
#include "discovery/linux/sysfs_devices.h"

// A label value: backslash, quote and line feed escaped; each byte that is
// not part of valid UTF-8 becomes U+FFFD.
std::string PrometheusLabelValue(const std::string& text);

std::string FormatPrometheus(const std::vector<LinuxDevice>& devices, const ScanFingerprints& fingerprints);
