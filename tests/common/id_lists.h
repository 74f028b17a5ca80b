// The vendored PCI and USB ID lists as the tests read them at run time, by a
// reading of the files of their own (not the generator's), so that expected
// names and counts follow the lists when data/ is refreshed.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/id_tables.h"

struct ListedRow {
    uint32_t vendorId;
    uint32_t deviceId;  // 0 in a vendor row
    std::string name;   // in the build's encoding (code page 1252 in the Windows builds)
};

struct ListedIds {
    std::vector<ListedRow> vendors;  // in the list's order
    std::vector<ListedRow> devices;
    std::string version = "unknown";  // the header's "# Version:" value
    std::string date = "unknown";     // and its "# Date:" value
};

// The vendor and device rows of one list: the lines "hhhh  name" and
// "\thhhh  name" before the first line that is neither (the class section).
// Fails the calling test (and returns empty rows) when the file cannot be read.
const ListedIds& Listed(DeviceKind kind);

std::optional<std::string> ListedVendorName(DeviceKind kind, uint32_t vendorId);
std::optional<std::string> ListedDeviceName(DeviceKind kind, uint32_t vendorId, uint32_t deviceId);

// What a lookup must answer: the listed name, else "ID: 0x" and at least four
// lower-case hex digits.
std::string ExpectedVendorName(DeviceKind kind, uint32_t vendorId);
std::string ExpectedDeviceName(DeviceKind kind, uint32_t vendorId, uint32_t deviceId);

// The text with each {pci:vendors}, {usb:devices}, {pci:8086},
// {usb:046d:c52b}, {pci:version} and {usb:date} replaced by the row count,
// vendor name, device name, or the header's version or date the list holds
// now (the fallback text for an identifier it lacks, "unknown" for a header
// line it lacks): the same
// stand-ins the end-to-end cases use (tests/common/id_lists.sh).
std::string FillListedIds(const std::string& text);
