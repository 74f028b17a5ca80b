// Reading vendor and device identifiers out of a device's hardware ID, and
// recording the device into its registry and the scan's accumulators.
#pragma once
#include <cstddef>
#include <cstdint>

#include "catalogue/device_registry.h"
#include "discovery/fingerprint.h"

// Value of the hexadecimal digits at the start of text (an optional "0x" or
// "0X" prefix skipped, reading stops at the first non-digit). No overflow
// check: only the last 8 digits survive. Null or empty text gives 0.
int32_t ParseHexId(const char* text);

struct HardwareIdParse {
    bool matched;      // both tags in place
    int32_t vendorId;  // meaningful only when matched
    int32_t deviceId;
};

// Reads an already lower-cased hardware ID at its fixed positions:
//   0-3 bus part, 4-6 vendor tag, 8-11 vendor digits, 13-15 device tag,
//   17-20 device digits. Separators and everything from position 21 on are
// not examined. Never reads past the terminating NUL. For short texts:
//   - a tag that does not fit wholly in the text is not in place, so a text
//     of fewer than 16 characters is never matched;
//   - a digit field holds only the characters that are there; a text of
//     exactly 16 characters with both tags in place has an empty device field
//     and yields device 0.
HardwareIdParse ParseHardwareId(DeviceKind kind, const char* lowerCasedId);

// The install-state property's first byte: 1, 2 or 3 (needs reinstall,
// failed, finish install) mean not installed; anything else, installed.
// An empty property counts as installed.
bool IsInstalledState(const uint8_t* data, size_t size);

// The one way a device enters a scan: folds the vendor and device
// identifiers into the kind's two accumulators, then adds the device to the
// registry (a device already there keeps its first install state). Vendor 0
// and kinds other than PCI and USB record nothing.
void RecordIds(DeviceKind kind, uint32_t vendorId, uint32_t deviceId, bool installed,
               DeviceRegistry& registry, ScanFingerprints& fingerprints);

// Records one device from the first string of its hardware ID list: the
// identifiers parsed out of it go to RecordIds. Unmatched IDs record nothing.
// Gives the parse, so the caller knows which pair it recorded.
HardwareIdParse RecordDevice(DeviceKind kind, const char* hardwareId, bool installed,
                  DeviceRegistry& registry, ScanFingerprints& fingerprints);
