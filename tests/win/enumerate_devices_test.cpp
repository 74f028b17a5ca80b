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
// What the wide call serves for every text property: raw UTF-16 bytes.
std::string wideValue;
Read wideRead = Read::Ok;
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

BOOL WINAPI ScriptedGetPropertyW(HDEVINFO set, SP_DEVINFO_DATA*, DWORD property, DWORD*, BYTE* buffer,
                                 DWORD bufferSize, DWORD* requiredSize)
{
    if (!IsScriptedSet(set) || (property != SPDRP_DEVICEDESC && property != SPDRP_MFG)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (wideRead == Read::Fails) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    if (wideRead == Read::Empty) {
        *requiredSize = 0;
        return TRUE;
    }
    *requiredSize = static_cast<DWORD>(wideValue.size());
    if (!buffer || bufferSize < wideValue.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(buffer, wideValue.data(), wideValue.size());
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
            {"setupapi.dll", "SetupDiGetDeviceRegistryPropertyW", reinterpret_cast<void*>(&ScriptedGetPropertyW),
             nullptr},
        };
        return hooks;
    }
    static constexpr int HookCount = 7;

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

// A text property read with the wide call, as UTF-8: up to its first NUL or
// the end of its data (an odd last byte is no unit), an unpaired surrogate
// as U+FFFD, and empty when the read fails or holds nothing.
TEST_F(Enumeration, TextPropertiesReadAsUtf8)
{
    struct Case {
        std::string bytes;  // UTF-16LE as the service holds them
        Read read;
        std::string utf8;
    };
    const auto units = [](std::u16string text) {
        std::string bytes;
        for (char16_t unit : text) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        return bytes;
    };
    const Case cases[] = {
        {units(u"Widget") + std::string(2, '\0'), Read::Ok, "Widget"},
        {units(u"\u041a\u043e\u043d\u0442\u0440\u043e\u043b\u043b\u0435\u0440 \u682a\U0001F5A5") + std::string(2, '\0'), Read::Ok,
         "\xD0\x9A\xD0\xBE\xD0\xBD\xD1\x82\xD1\x80\xD0\xBE\xD0\xBB\xD0\xBB\xD0\xB5\xD1\x80 \xE6\xA0\xAA\xF0\x9F\x96\xA5"},
        {units(u"AB") + "C", Read::Ok, "AB"},                                 // no terminator, an odd byte
        {units(u"A") + std::string(2, '\0') + units(u"B"), Read::Ok, "A"},    // a NUL inside
        {units(u"\xD800x") + std::string(2, '\0'), Read::Ok, "\xEF\xBF\xBDx"},
        {"", Read::Empty, ""},
        {units(u"Widget"), Read::Fails, ""},
    };
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        wideValue = c.bytes;
        wideRead = c.read;
        seen = Seen{};
        counting = true;
        EXPECT_EQ(ReadDeviceText(&setToken, &device, SPDRP_DEVICEDESC), c.utf8);
        counting = false;
        EXPECT_EQ(seen.liveBuffers.size(), 0u);
    }
}
