// The scan's enumeration against a scripted device-setup service: on every
// way out (the list cannot be opened, a property read fails on any device,
// the list ends with an error) the set is destroyed once, after its last use,
// and every property buffer is freed exactly once.
#include <gtest/gtest.h>

#include <windows.h>
#include <setupapi.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "catalogue/device_registry.h"
#include "discovery/win/enumerate_devices.h"
#include "tests/win/iat_hook.h"

namespace {

// How the service answers one property read of one device.
enum class Read {
    Ok,     // the value, after asking for a buffer of its size
    Fails,  // ERROR_INVALID_DATA
    Stuck,  // keeps asking for the size of the buffer it was given
    Huge,   // asks for more than any real property holds
    Empty,  // succeeds with no data into no buffer
};

struct ScriptedDevice {
    const char* hardwareId;
    Read hardwareIds;
    Read installState;
};

struct Script {
    bool openFails = false;
    bool endsWithError = false;
    std::vector<ScriptedDevice> devices;
};

// What the service and the heap saw during one enumeration.
struct Seen {
    int opened = 0;
    int destroyed = 0;
    int usedAfterDestroy = 0;
    std::set<HLOCAL> liveBuffers;
    int strayFrees = 0;  // freed twice, or never handed out
};

Script script;
Seen seen;
bool counting = false;
int setToken;  // the address of this is the scripted set's handle

decltype(&LocalAlloc) realLocalAlloc;
decltype(&LocalFree) realLocalFree;

HLOCAL WINAPI CountingLocalAlloc(UINT flags, SIZE_T bytes)
{
    HLOCAL memory = realLocalAlloc(flags, bytes);
    if (counting && memory) seen.liveBuffers.insert(memory);
    return memory;
}

HLOCAL WINAPI CountingLocalFree(HLOCAL memory)
{
    if (counting && memory) {
        if (seen.liveBuffers.erase(memory) == 0) {
            ++seen.strayFrees;
            return nullptr;  // not freed for real: the heap would be corrupted
        }
    }
    return realLocalFree(memory);
}

bool IsScriptedSet(HDEVINFO set)
{
    if (set != &setToken) return false;
    if (seen.destroyed > 0) ++seen.usedAfterDestroy;
    return true;
}

HDEVINFO WINAPI ScriptedGetClassDevs(const GUID*, PCSTR, HWND, DWORD)
{
    if (script.openFails) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    ++seen.opened;
    return &setToken;
}

BOOL WINAPI ScriptedEnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* device)
{
    if (!IsScriptedSet(set) || device->cbSize != sizeof *device) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (index >= script.devices.size()) {
        SetLastError(script.endsWithError ? ERROR_INVALID_DATA : ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    device->DevInst = index;
    return TRUE;
}

BOOL WINAPI ScriptedGetProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD*, BYTE* buffer,
                                DWORD bufferSize, DWORD* requiredSize)
{
    if (!IsScriptedSet(set) || device->DevInst >= script.devices.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ScriptedDevice& scripted = script.devices[device->DevInst];
    std::string value;
    Read read;
    if (property == SPDRP_HARDWAREID) {
        value = std::string(scripted.hardwareId) + '\0' + '\0';
        read = scripted.hardwareIds;
    } else if (property == SPDRP_INSTALL_STATE) {
        value = std::string(4, '\0');  // installed
        read = scripted.installState;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    switch (read) {
    case Read::Fails: SetLastError(ERROR_INVALID_DATA); return FALSE;
    case Read::Stuck:
        *requiredSize = bufferSize ? bufferSize : 8;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    case Read::Huge:
        *requiredSize = 4u << 20;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    case Read::Empty: *requiredSize = 0; return TRUE;
    case Read::Ok: break;
    }
    *requiredSize = static_cast<DWORD>(value.size());
    if (!buffer || bufferSize < value.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(buffer, value.data(), value.size());
    return TRUE;
}

BOOL WINAPI ScriptedDestroy(HDEVINFO set)
{
    if (set != &setToken) return FALSE;
    ++seen.destroyed;
    // Whatever error the enumeration ended with is gone once the set is.
    SetLastError(ERROR_INVALID_HANDLE);
    return TRUE;
}

class Enumeration : public ::testing::Test {
protected:
    struct Hook {
        const char* dll;
        const char* function;
        void* replacement;
        void* previous;
    };

    static Hook* Hooks()
    {
        static Hook hooks[] = {
            {"setupapi.dll", "SetupDiGetClassDevsA", reinterpret_cast<void*>(&ScriptedGetClassDevs), nullptr},
            {"setupapi.dll", "SetupDiEnumDeviceInfo", reinterpret_cast<void*>(&ScriptedEnumDeviceInfo), nullptr},
            {"setupapi.dll", "SetupDiGetDeviceRegistryPropertyA", reinterpret_cast<void*>(&ScriptedGetProperty),
             nullptr},
            {"setupapi.dll", "SetupDiDestroyDeviceInfoList", reinterpret_cast<void*>(&ScriptedDestroy), nullptr},
            {"kernel32.dll", "LocalAlloc", reinterpret_cast<void*>(&CountingLocalAlloc), nullptr},
            {"kernel32.dll", "LocalFree", reinterpret_cast<void*>(&CountingLocalFree), nullptr},
        };
        return hooks;
    }
    static constexpr int HookCount = 6;

    static void SetUpTestSuite()
    {
        for (int i = 0; i < HookCount; ++i) {
            Hook& hook = Hooks()[i];
            hook.previous = HookImport(hook.dll, hook.function, hook.replacement);
            ASSERT_NE(hook.previous, nullptr) << hook.function << " must be called through the import table";
        }
        realLocalAlloc = reinterpret_cast<decltype(&LocalAlloc)>(Hooks()[4].previous);
        realLocalFree = reinterpret_cast<decltype(&LocalFree)>(Hooks()[5].previous);
    }
    static void TearDownTestSuite()
    {
        for (int i = 0; i < HookCount; ++i)
            if (Hooks()[i].previous) HookImport(Hooks()[i].dll, Hooks()[i].function, Hooks()[i].previous);
    }
};

const char* const Intel440 = "PCI\\VEN_8086&DEV_1237&SUBSYS_00000000";
const char* const IntelIsa = "PCI\\VEN_8086&DEV_7000&SUBSYS_00000000";

}  // namespace

TEST_F(Enumeration, EveryWayOutDestroysTheSetOnceAndFreesEveryBuffer)
{
    struct Case {
        const char* name;
        Script script;
        bool completes;
        int recorded;
    };
    const Case cases[] = {
        {"the list cannot be opened", {true, false, {{Intel440, Read::Ok, Read::Ok}}}, false, 0},
        {"two devices to the end", {false, false, {{Intel440, Read::Ok, Read::Ok}, {IntelIsa, Read::Ok, Read::Ok}}},
         true, 2},
        {"no devices", {false, false, {}}, true, 0},
        {"the list ends with an error", {false, true, {{Intel440, Read::Ok, Read::Ok}}}, false, 1},
        {"the second device's hardware IDs fail",
         {false, false, {{Intel440, Read::Ok, Read::Ok}, {IntelIsa, Read::Fails, Read::Ok}}}, false, 1},
        {"the first device's install state fails",
         {false, false, {{Intel440, Read::Ok, Read::Fails}, {IntelIsa, Read::Ok, Read::Ok}}}, false, 0},
        {"a hardware-ID value that never fits", {false, false, {{Intel440, Read::Stuck, Read::Ok}}}, false, 0},
        {"an install state beyond any real property", {false, false, {{Intel440, Read::Ok, Read::Huge}}}, false, 0},
        {"an empty install state", {false, false, {{Intel440, Read::Ok, Read::Empty}, {IntelIsa, Read::Ok, Read::Ok}}},
         true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = c.script;
        seen = Seen{};
        DeviceRegistry registry(DeviceKind::Pci);
        ScanFingerprints fingerprints = {};
        counting = true;
        const bool completed = EnumerateDevices(DeviceKind::Pci, registry, fingerprints);
        counting = false;
        EXPECT_EQ(completed, c.completes);
        EXPECT_EQ(registry.deviceCount, c.recorded);
        EXPECT_EQ(seen.destroyed, seen.opened) << "every set opened is destroyed, once";
        EXPECT_EQ(seen.usedAfterDestroy, 0);
        EXPECT_EQ(seen.liveBuffers.size(), 0u) << "property buffers left unfreed";
        EXPECT_EQ(seen.strayFrees, 0) << "a buffer freed twice";
        for (HLOCAL left : seen.liveBuffers) realLocalFree(left);
    }
}

TEST_F(Enumeration, PropertyBufferHoldsTheValueFollowedByZeroBytes)
{
    script = Script{false, false, {{Intel440, Read::Ok, Read::Ok}}};
    seen = Seen{};
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    device.DevInst = 0;
    DWORD size = 0;
    counting = true;
    {
        const LocalBuffer<BYTE> value = ReadDeviceProperty(&setToken, &device, SPDRP_HARDWAREID, &size);
        ASSERT_NE(value, nullptr);
        const size_t length = strlen(Intel440);
        EXPECT_EQ(size, length + 2);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.get())), Intel440);
        // Twice the size asked for, zero beyond the value: a multi-string
        // cut short still ends.
        for (size_t i = length; i < 2 * size; ++i) EXPECT_EQ(value.get()[i], 0) << "byte " << i;
        EXPECT_EQ(seen.liveBuffers.size(), 1u) << "only the buffer handed out is left";
    }
    counting = false;
    EXPECT_EQ(seen.liveBuffers.size(), 0u);
    EXPECT_EQ(seen.strayFrees, 0);
}
