// Test stand-in for the Windows device-setup service (setupapi.dll), never
// shipped. Placed beside the program and loaded with
// WINEDLLOVERRIDES=setupapi=n, it serves the present devices from the fixture
// file named by HALVANE_TEST_DEVICES, read anew at every SetupDiGetClassDevsA.
// The fixture format (sections, install states, hardware IDs and the named
// property fields after them) is described in tests/e2e/fixtures/README.md.
//
// When HALVANE_TEST_TRACE
// names a file, every open and destroy of a set is appended to it, so a test
// can see that the program releases what it opened. HALVANE_TEST_CALLS names
// a file that gets one line for every call and its outcome, so two runs can
// be compared call for call. HALVANE_TEST_WINDOWS names a file that gets one
// line for every window the program's main thread creates (a thread hook set
// when the program loads this library, before its entry point runs).
// HALVANE_TEST_SEARCH_PROBE names a library that every SetupDiGetClassDevsA
// asks for by name alone, as any code in the process might, and frees again:
// with the program's library search restricted it is not found beside the
// program (a witness library there shows whether it ran).
// Exported by name through setupapi.def; the header must not mark these
// functions as imports.
#define _SETUPAPI_
#include <windows.h>
#include <setupapi.h>
#include <devpropdef.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct FixtureDevice {
    enum Failure { None, FailHardwareId, FailState } failure = None;
    DWORD state = 0;
    std::string hardwareIds;  // REG_MULTI_SZ: each ID NUL-terminated, then one more NUL
    DWORD hardwareIdSize = 0;  // when larger than hardwareIds: the value's size, zero-padded
    std::map<std::string, std::string> properties;  // the named fields: property name, UTF-8 value
    std::string defaultId;  // the instance id when no field gives one
};

// The device's instance id: its DEVPKEY_Device_InstanceId field, else the
// first hardware ID, '\\', "FIXTURE&" and its place in its section.
std::string InstanceIdOf(const FixtureDevice& device)
{
    const auto field = device.properties.find("DEVPKEY_Device_InstanceId");
    return field != device.properties.end() ? field->second : device.defaultId;
}

// A list field's strings are separated by '|' (no ID or location path
// holds one).
std::vector<std::string> ListItems(const std::string& value)
{
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t bar = value.find('|', start);
        items.push_back(value.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return items;
        start = bar + 1;
    }
}

// The properties by code a named field can give: texts served by the wide
// call alone as REG_SZ, numbers (decimal in the field) as REG_DWORD and
// lists as REG_MULTI_SZ by both calls (ASCII to the ANSI one); a property
// the device has no field for cannot be read.
struct TextProperty {
    const char* name;
    DWORD code;
    DWORD type;
};
const TextProperty TextProperties[] = {
    {"SPDRP_DEVICEDESC", SPDRP_DEVICEDESC, REG_SZ},
    {"SPDRP_MFG", SPDRP_MFG, REG_SZ},
    {"SPDRP_SERVICE", SPDRP_SERVICE, REG_SZ},
    {"SPDRP_BUSNUMBER", SPDRP_BUSNUMBER, REG_DWORD},
    {"SPDRP_ADDRESS", SPDRP_ADDRESS, REG_DWORD},
    {"SPDRP_COMPATIBLEIDS", SPDRP_COMPATIBLEIDS, REG_MULTI_SZ},
};

const TextProperty* TextPropertyNamed(const std::string& name)
{
    for (const TextProperty& property : TextProperties)
        if (name == property.name) return &property;
    return nullptr;
}

const TextProperty* TextPropertyOf(DWORD code)
{
    for (const TextProperty& property : TextProperties)
        if (code == property.code) return &property;
    return nullptr;
}

// The properties a named field can give by key, served by
// SetupDiGetDevicePropertyW with their type: numbers (decimal in the
// fixture) as DEVPROP_TYPE_UINT32, texts in UTF-16 as DEVPROP_TYPE_STRING.
// The keys are Microsoft's (devpkey.h, pciprop.h), written out here apart
// from the program's own, so a slip in either fails the tests.
struct KeyedProperty {
    const char* name;
    DEVPROPKEY key;
    DEVPROPTYPE type;
};
constexpr GUID DeviceKeys = {0x4340a6c5, 0x93fa, 0x4706, {0x97, 0x2c, 0x7b, 0x64, 0x80, 0x08, 0xa5, 0xa7}};
constexpr GUID InstanceKeys = {0x78c34fc8, 0x104a, 0x4aca, {0x9e, 0xa4, 0x52, 0x4d, 0x52, 0x99, 0x6e, 0x57}};
constexpr GUID PciKeys = {0x3ab22e31, 0x8264, 0x4b4e, {0x9a, 0xf5, 0xa8, 0xd2, 0xd8, 0xe3, 0x3e, 0x62}};
constexpr GUID DeviceKeys2 = {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}};
constexpr GUID DeviceKeys3 = {0x540b947e, 0x8b40, 0x45bc, {0xa8, 0xa2, 0x6a, 0x0b, 0x89, 0x4c, 0xbd, 0xa2}};
constexpr GUID DriverKeys = {0xa8b865dd, 0x2e3d, 0x4094, {0xad, 0x97, 0xe5, 0x93, 0xa7, 0x0c, 0x75, 0xd6}};
const KeyedProperty KeyedProperties[] = {
    {"DEVPKEY_Device_InstanceId", {InstanceKeys, 256}, DEVPROP_TYPE_STRING},
    {"DEVPKEY_Device_LocationInfo", {DeviceKeys2, 15}, DEVPROP_TYPE_STRING},
    {"DEVPKEY_Device_LocationPaths", {DeviceKeys2, 37}, DEVPROP_TYPE_STRING_LIST},
    {"DEVPKEY_Device_Numa_Node", {DeviceKeys3, 3}, DEVPROP_TYPE_UINT32},
    {"DEVPKEY_Device_BusReportedDeviceDesc", {DeviceKeys3, 4}, DEVPROP_TYPE_STRING},
    {"DEVPKEY_Device_DriverDate", {DriverKeys, 2}, DEVPROP_TYPE_FILETIME},
    {"DEVPKEY_Device_DriverVersion", {DriverKeys, 3}, DEVPROP_TYPE_STRING},
    {"DEVPKEY_Device_DriverProvider", {DriverKeys, 9}, DEVPROP_TYPE_STRING},
    {"DEVPKEY_Device_ProblemCode", {DeviceKeys, 3}, DEVPROP_TYPE_UINT32},
    {"DEVPKEY_Device_Parent", {DeviceKeys, 8}, DEVPROP_TYPE_STRING},
    {"DEVPKEY_PciDevice_CurrentLinkSpeed", {PciKeys, 9}, DEVPROP_TYPE_UINT32},
    {"DEVPKEY_PciDevice_CurrentLinkWidth", {PciKeys, 10}, DEVPROP_TYPE_UINT32},
    {"DEVPKEY_PciDevice_MaxLinkSpeed", {PciKeys, 11}, DEVPROP_TYPE_UINT32},
    {"DEVPKEY_PciDevice_MaxLinkWidth", {PciKeys, 12}, DEVPROP_TYPE_UINT32},
};

const KeyedProperty* KeyedPropertyNamed(const std::string& name)
{
    for (const KeyedProperty& property : KeyedProperties)
        if (name == property.name) return &property;
    return nullptr;
}

const KeyedProperty* KeyedPropertyOf(const DEVPROPKEY& key)
{
    for (const KeyedProperty& property : KeyedProperties)
        if (IsEqualGUID(key.fmtid, property.key.fmtid) && key.pid == property.key.pid) return &property;
    return nullptr;
}

// A fixture's number: decimal digits within 32 bits.
bool ParseNumber(const std::string& text, DWORD& value)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long long number = strtoull(text.c_str(), nullptr, 10);
    value = DWORD(number);
    return number <= 0xFFFFFFFFull;
}

// A FILETIME field: an ISO date "YYYY-MM-DD" (midnight UTC of that day),
// or the raw 64-bit value in decimal.
bool ParseFileTime(const std::string& text, unsigned long long& ticks)
{
    int year = 0, month = 0, day = 0;
    char end = 0;
    if (text.size() == 10 && sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &end) == 3 && year >= 1601 &&
        month >= 1 && month <= 12 && day >= 1 && day <= 31) {
        SYSTEMTIME time = {};
        time.wYear = WORD(year);
        time.wMonth = WORD(month);
        time.wDay = WORD(day);
        FILETIME file = {};
        if (!SystemTimeToFileTime(&time, &file)) return false;
        ticks = (unsigned long long)file.dwHighDateTime << 32 | file.dwLowDateTime;
        return true;
    }
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    ticks = strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

// Whether a named field's value is one its property can have.
bool ValidField(const std::string& name, const std::string& value)
{
    DWORD number = 0;
    unsigned long long ticks = 0;
    if (const TextProperty* byCode = TextPropertyNamed(name))
        return byCode->type != REG_DWORD || ParseNumber(value, number);
    const KeyedProperty* keyed = KeyedPropertyNamed(name);
    return keyed && (keyed->type != DEVPROP_TYPE_UINT32 || ParseNumber(value, number)) &&
           (keyed->type != DEVPROP_TYPE_FILETIME || ParseFileTime(value, ticks));
}

std::wstring Utf16(const std::string& text)
{
    std::wstring wide;
    if (text.empty()) return wide;
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    wide.resize(units);
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], units);
    return wide;
}

// A list field as REG_MULTI_SZ in UTF-16: each string ended by a NUL, then
// one more.
std::wstring WideList(const std::string& value)
{
    std::wstring list;
    for (const std::string& item : ListItems(value)) list += Utf16(item) + L'\0';
    return list + L'\0';
}

// "NAME=value" with NAME a property name (letters, digits, underscores): the
// length of NAME, or 0 for any other field (hardware IDs hold a backslash
// before any '=').
size_t NamedFieldLength(const std::string& field)
{
    size_t length = 0;
    while (length < field.size() && (isalnum(static_cast<unsigned char>(field[length])) || field[length] == '_'))
        ++length;
    return length > 0 && length < field.size() && field[length] == '=' ? length : 0;
}

struct DeviceSet {
    std::string enumerator;
    std::vector<FixtureDevice> devices;
    bool endError = false;
};

std::string Environment(const char* name)
{
    char value[1024];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0 || length >= sizeof value) return {};
    return value;
}

// Unix paths from the test scripts are reached through drive Z:.
FILE* OpenFile(std::string path, const char* mode)
{
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    return fopen(path.c_str(), mode);
}

void Trace(const char* event, const char* enumerator)
{
    std::string path = Environment("HALVANE_TEST_TRACE");
    if (path.empty()) return;
    if (FILE* file = OpenFile(path, "a")) {
        fprintf(file, "%s %s\n", event, enumerator);
        fclose(file);
    }
}

void LogCall(const char* format, ...)
{
    std::string path = Environment("HALVANE_TEST_CALLS");
    if (path.empty()) return;
    if (FILE* file = OpenFile(path, "a")) {
        va_list args;
        va_start(args, format);
        vfprintf(file, format, args);
        va_end(args);
        fputc('\n', file);
        fclose(file);
    }
}

LRESULT CALLBACK RecordWindow(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        const char* className = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs->lpszClass;
        char name[64];
        if (reinterpret_cast<ULONG_PTR>(className) >> 16) snprintf(name, sizeof name, "%s", className);
        else snprintf(name, sizeof name, "#%u", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(className)));
        if (FILE* file = OpenFile(Environment("HALVANE_TEST_WINDOWS"), "a")) {
            fprintf(file, "window %s\n", name);
            fclose(file);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Fills set with the section of enumerator (null: the devices of every
// section, as SetupDiOpenDeviceInfoW finds any device of the machine); false
// when that section is marked "fail" or the fixture cannot be read.
bool LoadFixture(const char* enumerator, DeviceSet& set)
{
    FILE* file = OpenFile(Environment("HALVANE_TEST_DEVICES"), "r");
    if (!file) return false;
    bool inSection = false, failed = false;
    unsigned sectionIndex = 0;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, file)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            std::string header = line.substr(1, line.find(']') - 1);
            std::string name = header.substr(0, header.find(' '));
            std::string flag = header.find(' ') == std::string::npos ? "" : header.substr(header.find(' ') + 1);
            inSection = !enumerator || _stricmp(name.c_str(), enumerator) == 0;
            sectionIndex = 0;
            if (inSection && enumerator) {
                failed = flag == "fail";
                set.endError = flag == "end-error";
            }
            continue;
        }
        if (!inSection) continue;
        std::vector<std::string> fields = SplitTabs(line);
        FixtureDevice device;
        if (fields[0] == "fail-hwid") device.failure = FixtureDevice::FailHardwareId;
        else if (fields[0] == "fail-state") device.failure = FixtureDevice::FailState;
        else if (fields[0].rfind("hwid-size=", 0) == 0) device.hardwareIdSize = strtoul(fields[0].c_str() + 10, nullptr, 10);
        else device.state = strtoul(fields[0].c_str(), nullptr, 10);
        size_t i = 1;
        for (; i < fields.size() && !NamedFieldLength(fields[i]); ++i) {
            device.hardwareIds += fields[i];
            device.hardwareIds += '\0';
        }
        device.hardwareIds += '\0';
        // After the hardware IDs only named fields, each property known: a
        // slip in a fixture fails the set rather than passing unnoticed.
        for (; i < fields.size(); ++i) {
            const size_t length = NamedFieldLength(fields[i]);
            const std::string name = fields[i].substr(0, length);
            if (!length || !ValidField(name, fields[i].substr(length + 1)) || device.properties.count(name)) {
                fprintf(stderr,
                        "setupapi stand-in: fixture field \"%s\" is no known property, given twice, or not a "
                        "value the property can have\n",
                        fields[i].c_str());
                failed = true;
                continue;
            }
            device.properties[name] = fields[i].substr(length + 1);
        }
        device.defaultId = device.hardwareIds.c_str() + std::string("\\FIXTURE&") + std::to_string(sectionIndex++);
        set.devices.push_back(device);
    }
    fclose(file);
    return !failed;
}

// The device a property call names, or null (ERROR_INVALID_PARAMETER) when
// its arguments are not what Windows accepts.
const FixtureDevice* PropertyDevice(HDEVINFO handle, const SP_DEVINFO_DATA* data, const BYTE* buffer,
                                    DWORD bufferSize)
{
    auto* set = reinterpret_cast<DeviceSet*>(handle);
    if (!set || !data || data->cbSize != sizeof(SP_DEVINFO_DATA) || data->DevInst >= set->devices.size() ||
        (!buffer && bufferSize != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return &set->devices[data->DevInst];
}

// A property the fixture lacks or was told to fail: logged, ERROR_INVALID_DATA.
BOOL RefuseProperty(const char* call, HDEVINFO handle, const SP_DEVINFO_DATA* data, DWORD property)
{
    LogCall("%s %s %lu property %lu: fails", call, reinterpret_cast<DeviceSet*>(handle)->enumerator.c_str(),
            data->DevInst, property);
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
}

// "property 11" for the calls by code, the key's name for those by key.
std::string PropertyText(DWORD property)
{
    return "property " + std::to_string(property);
}

// Answers a property call as Windows does: the size and type always, the
// value (zero-filled up to `padded` bytes) only into a buffer large enough.
BOOL AnswerProperty(const char* call, HDEVINFO handle, const SP_DEVINFO_DATA* data, const std::string& property,
                    const void* value, DWORD size, DWORD padded, DWORD type, DWORD* dataType, BYTE* buffer,
                    DWORD bufferSize, DWORD* requiredSize)
{
    LogCall("%s %s %lu %s buffer %lu: %s", call, reinterpret_cast<DeviceSet*>(handle)->enumerator.c_str(),
            data->DevInst, property.c_str(), bufferSize, bufferSize < padded ? "too small" : "read");
    if (requiredSize) *requiredSize = padded;
    if (dataType) *dataType = type;
    if (bufferSize < padded) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(buffer, value, size);
    memset(buffer + size, 0, padded - size);
    SetLastError(0);
    return TRUE;
}

}  // namespace

extern "C" {

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* classGuid, PCSTR enumerator, HWND parent, DWORD flags)
{
    (void)classGuid;
    (void)parent;
    if (!enumerator || flags != (DIGCF_PRESENT | DIGCF_ALLCLASSES)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string probe = Environment("HALVANE_TEST_SEARCH_PROBE");
    if (!probe.empty()) {
        HMODULE found = LoadLibraryA(probe.c_str());
        LogCall("LoadLibraryA %s: %s", probe.c_str(), found ? "loaded" : "not found");
        if (found) FreeLibrary(found);
    }
    auto* set = new DeviceSet;
    set->enumerator = enumerator;
    if (!LoadFixture(enumerator, *set)) {
        delete set;
        LogCall("SetupDiGetClassDevsA %s 0x%lx: fails", enumerator, flags);
        SetLastError(ERROR_INVALID_DATA);
        return INVALID_HANDLE_VALUE;
    }
    LogCall("SetupDiGetClassDevsA %s 0x%lx: %u devices", enumerator, flags, unsigned(set->devices.size()));
    Trace("open", enumerator);
    return reinterpret_cast<HDEVINFO>(set);
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO handle, DWORD index, SP_DEVINFO_DATA* data)
{
    auto* set = reinterpret_cast<DeviceSet*>(handle);
    if (!set || !data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (index >= set->devices.size()) {
        LogCall("SetupDiEnumDeviceInfo %s %lu: %s", set->enumerator.c_str(), index, set->endError ? "error" : "no more");
        SetLastError(set->endError ? ERROR_INVALID_DATA : ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    LogCall("SetupDiEnumDeviceInfo %s %lu", set->enumerator.c_str(), index);
    data->ClassGuid = GUID{};
    data->DevInst = index;
    data->Reserved = index;
    SetLastError(0);
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO handle, SP_DEVINFO_DATA* data, DWORD property,
                                                                    DWORD* dataType, BYTE* buffer, DWORD bufferSize,
                                                                    DWORD* requiredSize)
{
    static const char call[] = "SetupDiGetDeviceRegistryPropertyA";
    const FixtureDevice* device = PropertyDevice(handle, data, buffer, bufferSize);
    if (!device) return FALSE;
    if (property == SPDRP_HARDWAREID && device->failure != FixtureDevice::FailHardwareId) {
        const DWORD size = static_cast<DWORD>(device->hardwareIds.size());
        return AnswerProperty(call, handle, data, PropertyText(property), device->hardwareIds.data(), size,
                              device->hardwareIdSize > size ? device->hardwareIdSize : size, REG_MULTI_SZ, dataType,
                              buffer, bufferSize, requiredSize);
    }
    if (property == SPDRP_INSTALL_STATE && device->failure != FixtureDevice::FailState)
        return AnswerProperty(call, handle, data, PropertyText(property), &device->state, sizeof device->state,
                              sizeof device->state, REG_DWORD, dataType, buffer, bufferSize, requiredSize);
    const TextProperty* named = TextPropertyOf(property);
    const auto field = named ? device->properties.find(named->name) : device->properties.end();
    if (field == device->properties.end() || named->type == REG_SZ) return RefuseProperty(call, handle, data, property);
    if (named->type == REG_DWORD) {
        DWORD number = 0;
        ParseNumber(field->second, number);
        return AnswerProperty(call, handle, data, PropertyText(property), &number, sizeof number, sizeof number,
                              REG_DWORD, dataType, buffer, bufferSize, requiredSize);
    }
    std::string list;
    for (const std::string& item : ListItems(field->second)) list += item + '\0';
    list += '\0';
    return AnswerProperty(call, handle, data, PropertyText(property), list.data(), DWORD(list.size()),
                          DWORD(list.size()), REG_MULTI_SZ, dataType, buffer, bufferSize, requiredSize);
}

// The named text properties, in UTF-16 as Windows keeps them.
BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO handle, SP_DEVINFO_DATA* data, DWORD property,
                                                                    DWORD* dataType, BYTE* buffer, DWORD bufferSize,
                                                                    DWORD* requiredSize)
{
    static const char call[] = "SetupDiGetDeviceRegistryPropertyW";
    const FixtureDevice* device = PropertyDevice(handle, data, buffer, bufferSize);
    if (!device) return FALSE;
    const TextProperty* named = TextPropertyOf(property);
    const auto field = named ? device->properties.find(named->name) : device->properties.end();
    if (field == device->properties.end()) return RefuseProperty(call, handle, data, property);
    if (named->type == REG_DWORD) {
        DWORD number = 0;
        ParseNumber(field->second, number);
        return AnswerProperty(call, handle, data, PropertyText(property), &number, sizeof number, sizeof number,
                              REG_DWORD, dataType, buffer, bufferSize, requiredSize);
    }
    const std::wstring value = named->type == REG_MULTI_SZ ? WideList(field->second) : Utf16(field->second) + L'\0';
    const DWORD size = DWORD(value.size() * sizeof(wchar_t));
    return AnswerProperty(call, handle, data, PropertyText(property), value.c_str(), size, size, named->type, dataType,
                          buffer, bufferSize, requiredSize);
}

// The properties by key. A key the device has no field for is not found
// (ERROR_NOT_FOUND), as Windows answers for a property a device lacks.
BOOL WINAPI SetupDiGetDevicePropertyW(HDEVINFO handle, SP_DEVINFO_DATA* data, const DEVPROPKEY* key,
                                                            DEVPROPTYPE* type, BYTE* buffer, DWORD bufferSize,
                                                            DWORD* requiredSize, DWORD flags)
{
    static const char call[] = "SetupDiGetDevicePropertyW";
    const FixtureDevice* device = PropertyDevice(handle, data, buffer, bufferSize);
    if (!device) return FALSE;
    if (!key || !type) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (flags != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return FALSE;
    }
    const char* enumerator = reinterpret_cast<DeviceSet*>(handle)->enumerator.c_str();
    const KeyedProperty* property = KeyedPropertyOf(*key);
    const auto field = property ? device->properties.find(property->name) : device->properties.end();
    if (field == device->properties.end()) {
        LogCall("%s %s %lu %s: not found", call, enumerator, data->DevInst, property ? property->name : "unknown key");
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    if (property->type == DEVPROP_TYPE_UINT32) {
        DWORD number = 0;
        ParseNumber(field->second, number);
        return AnswerProperty(call, handle, data, property->name, &number, sizeof number, sizeof number,
                              property->type, type, buffer, bufferSize, requiredSize);
    }
    if (property->type == DEVPROP_TYPE_FILETIME) {
        unsigned long long ticks = 0;
        ParseFileTime(field->second, ticks);
        FILETIME value = {DWORD(ticks), DWORD(ticks >> 32)};
        return AnswerProperty(call, handle, data, property->name, &value, sizeof value, sizeof value,
                              property->type, type, buffer, bufferSize, requiredSize);
    }
    const std::wstring value =
        property->type == DEVPROP_TYPE_STRING_LIST ? WideList(field->second) : Utf16(field->second) + L'\0';
    const DWORD size = DWORD(value.size() * sizeof(wchar_t));
    return AnswerProperty(call, handle, data, property->name, value.c_str(), size, size, property->type, type,
                          buffer, bufferSize, requiredSize);
}

// Adds the device with this instance id (its DEVPKEY_Device_InstanceId
// field, in any section of the fixture) to the set, unless the set holds it
// already; either way the element is the device's. Instance ids compare
// without regard to case.
BOOL WINAPI SetupDiOpenDeviceInfoW(HDEVINFO handle, PCWSTR instanceId, HWND parent, DWORD flags,
                                                         SP_DEVINFO_DATA* data)
{
    (void)parent;
    auto* set = reinterpret_cast<DeviceSet*>(handle);
    if (!set || handle == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (flags & ~DWORD(DIOD_INHERIT_CLASSDRVS | DIOD_CANCEL_REMOVE)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return FALSE;
    }
    // No id opens the root of the device tree, which no fixture holds and
    // the program has no business with.
    if (!instanceId || !*instanceId) {
        LogCall("SetupDiOpenDeviceInfoW %s (root): refused", set->enumerator.c_str());
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string id;
    for (const wchar_t* c = instanceId; *c; ++c) id += *c < 0x80 ? char(*c) : '?';
    auto sameId = [&](const FixtureDevice& device) { return _stricmp(InstanceIdOf(device).c_str(), id.c_str()) == 0; };
    size_t index = 0;
    while (index < set->devices.size() && !sameId(set->devices[index])) ++index;
    if (index == set->devices.size()) {
        DeviceSet machine;
        LoadFixture(nullptr, machine);
        size_t found = 0;
        while (found < machine.devices.size() && !sameId(machine.devices[found])) ++found;
        if (found == machine.devices.size()) {
            LogCall("SetupDiOpenDeviceInfoW %s %s: no such device", set->enumerator.c_str(), id.c_str());
            SetLastError(ERROR_NO_SUCH_DEVINST);
            return FALSE;
        }
        set->devices.push_back(machine.devices[found]);
    }
    LogCall("SetupDiOpenDeviceInfoW %s %s: %u", set->enumerator.c_str(), id.c_str(), unsigned(index));
    if (data) {
        if (data->cbSize != sizeof(SP_DEVINFO_DATA)) {
            SetLastError(ERROR_INVALID_USER_BUFFER);
            return FALSE;
        }
        data->ClassGuid = GUID{};
        data->DevInst = DWORD(index);
        data->Reserved = index;
    }
    SetLastError(0);
    return TRUE;
}

// The device's instance id (InstanceIdOf), in UTF-16 with its NUL; the size
// in characters, as Windows counts it.
BOOL WINAPI SetupDiGetDeviceInstanceIdW(HDEVINFO handle, SP_DEVINFO_DATA* data, PWSTR buffer, DWORD bufferSize,
                                        DWORD* requiredSize)
{
    const FixtureDevice* device =
        PropertyDevice(handle, data, reinterpret_cast<const BYTE*>(buffer), buffer ? bufferSize : 0);
    if (!device) return FALSE;
    const std::wstring id = Utf16(InstanceIdOf(*device));
    const DWORD needed = DWORD(id.size() + 1);
    LogCall("SetupDiGetDeviceInstanceIdW %s %lu buffer %lu: %s", reinterpret_cast<DeviceSet*>(handle)->enumerator.c_str(),
            data->DevInst, bufferSize, bufferSize < needed ? "too small" : "read");
    if (requiredSize) *requiredSize = needed;
    if (bufferSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(buffer, id.c_str(), needed * sizeof(wchar_t));
    SetLastError(0);
    return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO handle)
{
    auto* set = reinterpret_cast<DeviceSet*>(handle);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    LogCall("SetupDiDestroyDeviceInfoList %s", set->enumerator.c_str());
    Trace("destroy", set->enumerator.c_str());
    delete set;
    return TRUE;
}

}  // extern "C"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    // Loaded with the program, on its main thread: every window that thread
    // ever creates passes this hook.
    if (reason == DLL_PROCESS_ATTACH && !Environment("HALVANE_TEST_WINDOWS").empty())
        SetWindowsHookExA(WH_CBT, RecordWindow, nullptr, GetCurrentThreadId());
    return TRUE;
}
