#include "discovery/win/enumerate_devices.h"

#include <cstring>

#include "discovery/hardware_id.h"
#include "text/utf16.h"

// No property the program reads is anywhere near this; a service that asks
// for more is answered with a failed read. It also keeps twice the size
// within 32 bits.
constexpr DWORD MaxPropertySize = 1 << 20;

// The service checks the size field against its own structure.
static_assert(sizeof(SP_DEVINFO_DATA) == (sizeof(void*) == 8 ? 32 : 28), "SP_DEVINFO_DATA of this architecture");

namespace {

using PropertyCall = decltype(&SetupDiGetDeviceRegistryPropertyA);

LocalBuffer<BYTE> ReadProperty(PropertyCall call, HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property,
                               DWORD* dataSize)
{
    LocalBuffer<BYTE> buffer;
    DWORD bufferSize = 0;
    DWORD requiredSize = 0;
    for (;;) {
        if (call(set, device, property, nullptr, buffer.get(), bufferSize, &requiredSize)) {
            if (!buffer) {
                // An empty property read into no buffer at all: hand out a
                // zeroed one so callers never see a missing buffer.
                buffer.reset(static_cast<BYTE*>(LocalAlloc(LMEM_ZEROINIT, 2)));
                if (!buffer) return nullptr;
                requiredSize = 0;
            }
            *dataSize = bufferSize < requiredSize ? bufferSize : requiredSize;
            return buffer;
        }
        // A service that keeps asking for no more than it already got would
        // make this loop forever; that counts as a failed read, as does a
        // size beyond any real property.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || (buffer && requiredSize <= bufferSize) ||
            requiredSize > MaxPropertySize)
            return nullptr;
        // The smaller buffer goes before the larger is asked for.
        buffer.reset();
        buffer.reset(static_cast<BYTE*>(LocalAlloc(LMEM_ZEROINIT, 2 * static_cast<SIZE_T>(requiredSize))));
        if (!buffer) return nullptr;
        bufferSize = requiredSize;
    }
}

}  // namespace

LocalBuffer<BYTE> ReadDeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* dataSize)
{
    return ReadProperty(SetupDiGetDeviceRegistryPropertyA, set, device, property, dataSize);
}

std::string ReadDeviceText(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property)
{
    DWORD size = 0;
    const LocalBuffer<BYTE> value = ReadProperty(SetupDiGetDeviceRegistryPropertyW, set, device, property, &size);
    if (!value) return {};
    // The buffer is zero-filled beyond the data, so the text always ends.
    const auto* text = reinterpret_cast<const char16_t*>(value.get());
    size_t length = 0;
    while (length < size / 2 && text[length] != 0) ++length;
    return Utf8FromUtf16(text, length);
}

bool EnumerateDevices(DeviceKind kind, DeviceRegistry& registry, ScanFingerprints& fingerprints)
{
    const BusRow* bus = FindBus(kind);
    if (!bus) return false;
    const char* enumerator = bus->enumerator;
    HDEVINFO opened = SetupDiGetClassDevsA(nullptr, enumerator, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (opened == INVALID_HANDLE_VALUE) return false;
    const OwnedDeviceSet set(opened);

    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set.get(), index, &device); ++index) {
        DWORD hardwareIdSize = 0, stateSize = 0;
        const LocalBuffer<BYTE> hardwareIds = ReadDeviceProperty(set.get(), &device, SPDRP_HARDWAREID, &hardwareIdSize);
        if (!hardwareIds) return false;
        const LocalBuffer<BYTE> state = ReadDeviceProperty(set.get(), &device, SPDRP_INSTALL_STATE, &stateSize);
        if (!state) return false;
        bool installed = IsInstalledState(state.get(), stateSize);
        RecordDevice(kind, reinterpret_cast<const char*>(hardwareIds.get()), installed, registry, fingerprints);
    }
    // Read before the set is destroyed, which may set another error.
    const DWORD lastError = GetLastError();
    return lastError == 0 || lastError == ERROR_NO_MORE_ITEMS;
}

PerBus<bool> ScanBuses(const BusRegistries& registries, ScanFingerprints& fingerprints)
{
    std::memset(&fingerprints, 0, sizeof fingerprints);
    PerBus<bool> done;
    for (const BusRow& bus : BusTable) {
        registries[bus.kind]->Clear();
        done[bus.kind] = EnumerateDevices(bus.kind, *registries[bus.kind], fingerprints);
    }
    ComputeFingerprints(fingerprints);
    return done;
}
