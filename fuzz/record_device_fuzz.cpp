// Arbitrary bytes as a hardware ID of either kind. The first byte picks the
// kind (including kinds without tables) and the installed flag; the rest is
// the ID, copied into an exact-size buffer so any over-read is reported.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "discovery/hardware_id.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    static DeviceRegistry registries[3] = {DeviceRegistry(DeviceKind::Pci), DeviceRegistry(DeviceKind::Usb),
                                           DeviceRegistry(static_cast<DeviceKind>(2))};
    static ScanFingerprints fingerprints{};
    int kind = data[0] % 3;
    bool installed = (data[0] & 0x80) != 0;
    std::vector<char> id(data + 1, data + size);
    id.push_back('\0');
    RecordDevice(static_cast<DeviceKind>(kind), id.data(), installed, registries[kind], fingerprints);
    ParseHexId(id.data());
    if (registries[kind].deviceCount > 5000) registries[kind].Clear();
    return 0;
}
