#include "discovery/hardware_id.h"

#include <cstring>

#include "catalogue/bus_table.h"
#include "catalogue/hex.h"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Hex value of at most `length` characters; the caller has checked they exist.
int32_t ParseHexField(const char* text, size_t length)
{
    return static_cast<int32_t>(ReadHex(text, length, true).value);
}

// Characters of [from, from + length) that lie before the end of a text of size.
size_t FieldLength(size_t size, size_t from, size_t length)
{
    if (size <= from) return 0;
    return size - from < length ? size - from : length;
}

bool TagAt(const char* text, size_t size, size_t at, const char* tag)
{
    return size >= at + 3 && std::memcmp(text + at, tag, 3) == 0;
}

}  // namespace

int32_t ParseHexId(const char* text)
{
    if (!text) return 0;
    return ParseHexField(text, std::strlen(text));
}

HardwareIdParse ParseHardwareId(DeviceKind kind, const char* id)
{
    HardwareIdParse result{false, 0, 0};
    const BusRow* bus = FindBus(kind);
    if (!bus) return result;
    const char* vendorTag = bus->vendorTag;
    const char* deviceTag = bus->deviceTag;
    // Only the first 21 characters can matter; strnlen keeps reads in bounds.
    size_t size = strnlen(id, 21);
    if (!TagAt(id, size, 4, vendorTag) || !TagAt(id, size, 13, deviceTag)) return result;
    result.matched = true;
    result.vendorId = ParseHexField(id + 8, FieldLength(size, 8, 4));
    result.deviceId = ParseHexField(id + 17, FieldLength(size, 17, 4));
    return result;
}

bool IsInstalledState(const uint8_t* data, size_t size)
{
    if (!data || size == 0) return true;
    return !(data[0] == 1 || data[0] == 2 || data[0] == 3);
}

void RecordIds(DeviceKind kind, uint32_t vendorId, uint32_t deviceId, bool installed,
               DeviceRegistry& registry, ScanFingerprints& fingerprints)
{
    if (vendorId == 0) return;
    if (!FoldIds(fingerprints, kind, vendorId, deviceId)) return;
    registry.AddDevice(vendorId, deviceId, installed);
}

HardwareIdParse RecordDevice(DeviceKind kind, const char* hardwareId, bool installed,
                             DeviceRegistry& registry, ScanFingerprints& fingerprints)
{
    if (!hardwareId || hardwareId[0] == '\0') return HardwareIdParse{false, 0, 0};
    char lowered[22] = {};
    size_t size = strnlen(hardwareId, 21);
    for (size_t i = 0; i < size; ++i) lowered[i] = Lower(hardwareId[i]);
    HardwareIdParse id = ParseHardwareId(kind, lowered);
    if (id.matched) RecordIds(kind, uint32_t(id.vendorId), uint32_t(id.deviceId), installed, registry, fingerprints);
    return id;
}
