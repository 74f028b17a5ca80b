#include "discovery/win/read_device_record.h"

#include <devpropdef.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "discovery/hardware_id.h"
#include "discovery/win/enumerate_devices.h"
#include "discovery/win/read_health.h"
#include "discovery/windows_ids.h"
#include "discovery/win/property_keys.h"
#include "text/utf16.h"

namespace {

// Every value read here is small: the first call offers this much, so one
// call is the rule and a second only for a longer value; the service is
// never trusted with more than the limit.
constexpr DWORD FirstBufferBytes = 512;
constexpr DWORD MaxValueBytes = 64 * 1024;
// MAX_DEVICE_ID_LEN (200) and its NUL.
constexpr DWORD InstanceIdChars = 201;


struct Value {
    std::vector<BYTE> data;  // followed by at least four zero bytes, so texts always end
    DWORD type = 0;
};

// A property through call(buffer, size, &required): the first call offers
// FirstBufferBytes, a second (only for a longer value) what the service
// asked for, up to MaxValueBytes.
template <typename Call>
std::optional<Value> ReadValue(Call call)
{
    Value value;
    DWORD size = FirstBufferBytes;
    for (int attempt = 0; attempt < 2; ++attempt) {
        value.data.assign(size + 4, 0);
        DWORD required = 0;
        if (call(value, size, required)) {
            value.data.resize(std::min(required, size) + 4);
            std::fill(value.data.end() - 4, value.data.end(), BYTE(0));
            return value;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || required <= size || required > MaxValueBytes) break;
        size = required;
    }
    return std::nullopt;
}

// A property by code, from the ANSI or the wide call.
std::optional<Value> ReadByCode(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD code, bool wide)
{
    return ReadValue([&](Value& value, DWORD size, DWORD& required) {
        return wide ? SetupDiGetDeviceRegistryPropertyW(set, device, code, &value.type, value.data.data(), size,
                                                        &required)
                    : SetupDiGetDeviceRegistryPropertyA(set, device, code, &value.type, value.data.data(), size,
                                                        &required);
    });
}

// A property by key.
std::optional<Value> ReadByKey(GetDevicePropertyCall call, HDEVINFO set, SP_DEVINFO_DATA* device,
                               const DEVPROPKEY& key)
{
    if (!call) return std::nullopt;
    return ReadValue([&](Value& value, DWORD size, DWORD& required) {
        return call(set, device, &key, &value.type, value.data.data(), size, &required, 0);
    });
}

size_t DataSize(const Value& value)
{
    return value.data.size() - 4;
}

// UTF-16 strings of a value (one string, or each of a list), as UTF-8.
std::vector<std::string> WideStrings(const Value& value)
{
    std::vector<std::string> strings;
    const auto* text = reinterpret_cast<const char16_t*>(value.data.data());
    const size_t units = DataSize(value) / 2;
    size_t start = 0;
    while (start < units && strings.size() < 64) {
        size_t end = start;
        while (end < units && text[end] != 0) ++end;
        if (end == start) break;
        strings.push_back(Utf8FromUtf16(text + start, end - start));
        start = end + 1;
    }
    return strings;
}

std::optional<std::string> KeyText(GetDevicePropertyCall call, HDEVINFO set, SP_DEVINFO_DATA* device,
                                   const DEVPROPKEY& key)
{
    const auto value = ReadByKey(call, set, device, key);
    if (!value || value->type != DEVPROP_TYPE_STRING) return std::nullopt;
    auto strings = WideStrings(*value);
    if (strings.empty()) return std::nullopt;
    return strings.front();
}

std::optional<std::string> CodeText(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD code)
{
    const auto value = ReadByCode(set, device, code, true);
    if (!value || value->type != REG_SZ) return std::nullopt;
    auto strings = WideStrings(*value);
    if (strings.empty()) return std::nullopt;
    return strings.front();
}

std::optional<uint32_t> CodeNumber(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD code)
{
    const auto value = ReadByCode(set, device, code, false);
    if (!value || value->type != REG_DWORD || DataSize(*value) != 4) return std::nullopt;
    uint32_t number = 0;
    std::memcpy(&number, value->data.data(), 4);
    return number;
}

// An ASCII ID list (hardware or compatible IDs).
std::vector<std::string> CodeIds(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD code, bool* failed = nullptr)
{
    std::vector<std::string> ids;
    const auto value = ReadByCode(set, device, code, false);
    if (failed) *failed = !value;
    if (!value || (value->type != REG_MULTI_SZ && value->type != REG_SZ)) return ids;
    for (std::string_view id : SplitMultiString(reinterpret_cast<const char*>(value->data.data()), DataSize(*value)))
        ids.emplace_back(id.substr(0, 256));
    return ids;
}

std::optional<std::string> InstanceId(HDEVINFO set, SP_DEVINFO_DATA* device)
{
    wchar_t id[InstanceIdChars] = {};
    DWORD required = 0;
    if (!SetupDiGetDeviceInstanceIdW(set, device, id, InstanceIdChars, &required)) return std::nullopt;
    id[InstanceIdChars - 1] = 0;
    const std::wstring text(id);
    if (text.empty()) return std::nullopt;
    return Utf8FromWide(text);
}

// Instance ids are compared without regard to case, as Windows does; they
// are ASCII.
std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// A listed device while the lists are walked, with what is needed to tie
// the lists together afterwards.
struct Listed {
    DeviceRecord record;
    std::string parentId;                 // instance id of the device above; empty when not read or none
    std::vector<std::string> locationPaths;
    std::optional<UsbLocation> usbLocation;
};

// An interface node, folded into its device once both lists are walked.
struct InterfaceNode {
    std::string parentId;
    uint32_t number = 0;
    std::optional<uint32_t> classCode;
    std::optional<std::string> driver;
};

std::optional<uint32_t> InterfaceNumber(const std::string& id)
{
    const size_t at = Upper(id).find("&MI_");
    if (at == std::string::npos || at + 6 > id.size()) return std::nullopt;
    char* end = nullptr;
    const std::string digits = id.substr(at + 4, 2);
    const unsigned long number = strtoul(digits.c_str(), &end, 16);
    if (end != digits.c_str() + 2) return std::nullopt;
    return uint32_t(number);
}

std::optional<uint32_t> ClassOf(DeviceKind kind, const std::vector<std::string>& ids)
{
    for (const std::string& id : ids)
        if (const auto code = kind == DeviceKind::Pci ? PciClassFromId(id) : UsbClassFromId(id)) return code;
    return std::nullopt;
}

class BusWalk {
public:
    BusWalk(DeviceKind busKind, DeviceFields fieldsWanted, std::vector<Listed>& listedDevices,
            std::vector<InterfaceNode>& interfaceNodes, std::vector<ScannedIds>& scannedIds, const ListedNames* names)
        : kind(busKind), wanted(fieldsWanted), listed(listedDevices), interfaces(interfaceNodes), scanned(scannedIds),
          listedNames(names),
          getProperty(reinterpret_cast<GetDevicePropertyCall>(reinterpret_cast<void*>(
              GetProcAddress(GetModuleHandleW(L"setupapi.dll"), "SetupDiGetDevicePropertyW"))))
    {
    }

    bool Walk();

private:
    void ReadDevice(HDEVINFO set, SP_DEVINFO_DATA* device, Listed& entry, const std::vector<std::string>& ids);
    void ReadInterface(HDEVINFO set, SP_DEVINFO_DATA* device, const std::vector<std::string>& ids, uint32_t number);
    void ReadPorts(HDEVINFO set, size_t first);

    bool Wants(DeviceFields fields) const { return (wanted & fields) != 0; }

    DeviceKind kind;
    DeviceFields wanted;
    std::vector<Listed>& listed;
    std::vector<InterfaceNode>& interfaces;
    std::vector<ScannedIds>& scanned;
    const ListedNames* listedNames;
    GetDevicePropertyCall getProperty;
};

void BusWalk::ReadInterface(HDEVINFO set, SP_DEVINFO_DATA* device, const std::vector<std::string>& ids,
                            uint32_t number)
{
    InterfaceNode node;
    node.number = number;
    node.parentId = KeyText(getProperty, set, device, ParentKey).value_or("");
    if (node.parentId.empty()) return;
    // The class is in the compatible IDs ("USB\Class_03&SubClass_01&Prot_02").
    std::optional<uint32_t> classCode = ClassOf(kind, ids);
    if (!classCode) classCode = ClassOf(kind, CodeIds(set, device, SPDRP_COMPATIBLEIDS));
    node.classCode = classCode;
    if (Wants(FieldInterfaces | FieldDriver)) node.driver = CodeText(set, device, SPDRP_SERVICE);
    interfaces.push_back(std::move(node));
}

void BusWalk::ReadDevice(HDEVINFO set, SP_DEVINFO_DATA* device, Listed& entry, const std::vector<std::string>& ids)
{
    DeviceRecord& record = entry.record;
    const bool usb = kind == DeviceKind::Usb;
    // The instance id names the device to its interfaces and to the devices
    // below it, and holds a USB serial.
    if (Wants(FieldInstanceId | FieldParent | FieldSerial | FieldClass | FieldInterfaces))
        record.instanceId = InstanceId(set, device);

    // Where it sits: PCI by bus number and address (the segment where the
    // location says one), USB by its port path.
    if (!usb) {
        const auto bus = CodeNumber(set, device, SPDRP_BUSNUMBER);
        const auto address = CodeNumber(set, device, SPDRP_ADDRESS);
        if (bus && address) {
            const auto info = KeyText(getProperty, set, device, LocationInfoKey);
            record.address = PciAddress(info ? PciSegmentFromLocationInfo(*info).value_or(0) : 0, *bus, *address);
        }
    }
    // A USB device's port path, and a USB controller's own location, which
    // the devices below it are placed by.
    const auto ownClass = ClassOf(kind, ids);
    if (usb || (ownClass && *ownClass >> 8 == 0x0C03)) {
        if (const auto paths = ReadByKey(getProperty, set, device, LocationPathsKey);
            paths && paths->type == DEVPROP_TYPE_STRING_LIST)
            entry.locationPaths = WideStrings(*paths);
        if (usb)
            for (const std::string& path : entry.locationPaths)
                if ((entry.usbLocation = ParseUsbLocationPath(path))) break;
    }

    if (Wants(FieldClass | FieldInterfaces)) {
        record.classCode = ownClass;
        if (!record.classCode) record.classCode = ClassOf(kind, CodeIds(set, device, SPDRP_COMPATIBLEIDS));
        if (!record.classCode && record.rootHub) record.classCode = 0x090000;  // a root hub is a hub
    }
    for (const std::string& id : ids) {
        if (Wants(FieldSubsystem) && !usb && !record.subsystem) record.subsystem = SubsystemFromId(id);
        if (Wants(FieldRevision) && !record.revision) record.revision = RevisionFromId(kind, id);
    }
    // A subsystem vendor of 0000 or ffff names no subsystem, as on Linux.
    if (record.subsystem && (record.subsystem->vendorId == 0 || record.subsystem->vendorId == 0xFFFF))
        record.subsystem.reset();
    if (Wants(FieldDriver)) record.driver = CodeText(set, device, SPDRP_SERVICE);
    if (Wants(FieldStrings) && usb) record.product = KeyText(getProperty, set, device, BusReportedDescKey);
    if (Wants(FieldSerial) && usb && !record.rootHub && record.instanceId)
        record.serial = SerialFromInstanceId(*record.instanceId);
    if (Wants(FieldSystemNames)) {
        if (!listedNames || !listedNames->vendor(kind, record.vendorId))
            record.systemVendorName = CodeText(set, device, SPDRP_MFG);
        if (!listedNames || !listedNames->device(kind, record.vendorId, record.deviceId))
            record.systemDeviceName = CodeText(set, device, SPDRP_DEVICEDESC);
    }
    if (Wants(FieldNuma) && !usb) {
        if (getProperty) record.numaNode = ReadNumberProperty(getProperty, set, device, NumaNodeKey);
    }
    if (Wants(FieldDriverPackage)) {
        record.driverVersion = KeyText(getProperty, set, device, DriverVersionKey);
        if (const auto date = ReadByKey(getProperty, set, device, DriverDateKey);
            date && date->type == DEVPROP_TYPE_FILETIME && DataSize(*date) == 8) {
            uint64_t ticks = 0;
            std::memcpy(&ticks, date->data.data(), 8);
            record.driverDate = IsoDateFromFileTime(ticks);
        }
        record.driverProvider = KeyText(getProperty, set, device, DriverProviderKey);
    }
    if (Wants(FieldHealth) && getProperty) record.health = ReadOwnHealth(getProperty, set, device, kind);
    // The device above: for the parent itself, and for a PCI Express link
    // the port its capability is judged by.
    if (Wants(FieldParent) || (Wants(FieldHealth) && record.health.link.width))
        entry.parentId = KeyText(getProperty, set, device, ParentKey).value_or("");
}

// A PCI Express link's port: the listed parent's maxima as already read,
// else the parent opened (which adds it to the set, so only once the walk is
// over), each port once.
void BusWalk::ReadPorts(HDEVINFO set, size_t first)
{
    if (kind != DeviceKind::Pci || !(wanted & FieldHealth) || !getProperty) return;
    std::map<std::string, size_t> byId;
    for (size_t i = first; i < listed.size(); ++i)
        if (listed[i].record.instanceId) byId.emplace(Upper(*listed[i].record.instanceId), i);
    std::map<std::string, PciLink> opened;
    for (size_t i = first; i < listed.size(); ++i) {
        Listed& entry = listed[i];
        if (!entry.record.health.link.width || entry.parentId.empty()) continue;
        const std::string key = Upper(entry.parentId);
        const auto parent = byId.find(key);
        if (parent != byId.end()) {
            const PciLink& link = listed[parent->second].record.health.link;
            entry.record.health.port.maxSpeed = link.maxSpeed;
            entry.record.health.port.maxWidth = link.maxWidth;
            continue;
        }
        auto port = opened.find(key);
        if (port == opened.end()) {
            PciLink link;
            SP_DEVINFO_DATA data = {};
            data.cbSize = sizeof data;
            if (SetupDiOpenDeviceInfoW(set, WideFromUtf8(entry.parentId).c_str(), nullptr, 0, &data))
                link = ReadPortMaxima(getProperty, set, &data);
            port = opened.emplace(key, link).first;
        }
        entry.record.health.port = port->second;
    }
}

bool BusWalk::Walk()
{
    const BusRow* bus = FindBus(kind);
    if (!bus) return false;
    HDEVINFO opened = SetupDiGetClassDevsA(nullptr, bus->enumerator, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (opened == INVALID_HANDLE_VALUE) return false;
    const OwnedDeviceSet set(opened);
    // Ports are read for health only when the instance ids are there to
    // tell which parent is listed.
    if (wanted & FieldHealth) wanted |= FieldInstanceId;
    const size_t first = listed.size();
    bool complete = true;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    DWORD index = 0;
    for (; SetupDiEnumDeviceInfo(set.get(), index, &device); ++index) {
        bool failed = false;
        const std::vector<std::string> ids = CodeIds(set.get(), &device, SPDRP_HARDWAREID, &failed);
        if (failed || ids.empty()) {
            complete = false;
            continue;
        }
        const auto state = ReadByCode(set.get(), &device, SPDRP_INSTALL_STATE, false);
        if (!state) complete = false;
        const bool installed = state ? IsInstalledState(state->data.data(), DataSize(*state)) : true;

        // The window's scan reads the first hardware ID at fixed places
        // (a root hub's does not match; an interface node's does).
        const HardwareIdParse id = ParseHardwareId(kind, Lower(ids.front().substr(0, 21)).c_str());
        if (id.matched && id.vendorId != 0)
            scanned.push_back({kind, uint32_t(id.vendorId), uint32_t(id.deviceId), installed});

        Listed entry;
        DeviceRecord& record = entry.record;
        record.bus = kind;
        record.installed = installed;
        if (kind == DeviceKind::Usb) {
            if (const auto number = InterfaceNumber(ids.front())) {
                if (wanted & (FieldClass | FieldInterfaces)) ReadInterface(set.get(), &device, ids, *number);
                continue;
            }
            if (const auto hub = RootHubFromId(ids.front())) {
                record.rootHub = true;
                record.vendorId = hub->vendorId;
                record.deviceId = hub->deviceId;
                ReadDevice(set.get(), &device, entry, ids);
                if (wanted & FieldRevision) record.revision = hub->revision;
                listed.push_back(std::move(entry));
                continue;
            }
        }
        if (!id.matched || id.vendorId == 0) continue;
        record.vendorId = uint32_t(id.vendorId);
        record.deviceId = uint32_t(id.deviceId);
        ReadDevice(set.get(), &device, entry, ids);
        listed.push_back(std::move(entry));
    }
    const DWORD lastError = GetLastError();
    ReadPorts(set.get(), first);
    return complete && (lastError == 0 || lastError == ERROR_NO_MORE_ITEMS);
}

// USB addresses from the controllers' PCI addresses, interfaces into their
// devices, parents from instance ids to addresses.
void TieTogether(std::vector<Listed>& listed, std::vector<InterfaceNode>& interfaces, DeviceFields wanted)
{
    std::map<std::string, std::string> controllers;  // location path -> PCI address
    std::map<std::string, size_t> byId;
    for (size_t i = 0; i < listed.size(); ++i) {
        const DeviceRecord& record = listed[i].record;
        if (record.bus == DeviceKind::Pci && record.address)
            for (const std::string& path : listed[i].locationPaths) controllers.emplace(Upper(path), *record.address);
        if (record.instanceId) byId.emplace(Upper(*record.instanceId), i);
    }
    for (Listed& entry : listed) {
        if (!entry.usbLocation) continue;
        const auto controller = controllers.find(Upper(entry.usbLocation->controller));
        entry.record.address =
            UsbPortPath(controller != controllers.end() ? controller->second : entry.usbLocation->controller,
                        *entry.usbLocation);
    }

    std::stable_sort(interfaces.begin(), interfaces.end(),
                     [](const InterfaceNode& a, const InterfaceNode& b) { return a.number < b.number; });
    for (const InterfaceNode& node : interfaces) {
        const auto owner = byId.find(Upper(node.parentId));
        if (owner == byId.end()) continue;
        DeviceRecord& record = listed[owner->second].record;
        // A composite device tells its class in its interfaces, as on Linux.
        if ((wanted & FieldClass) && node.classCode && (!record.classCode || *record.classCode >> 16 == 0) &&
            record.interfaces.empty())
            record.classCode = node.classCode;
        if (wanted & FieldInterfaces) {
            UsbInterface usbInterface;
            char number[8];
            snprintf(number, sizeof number, ":%u", unsigned(node.number));
            usbInterface.name = record.address.value_or(record.instanceId.value_or("")) + number;
            usbInterface.classCode = node.classCode.value_or(0);
            usbInterface.driver = node.driver;
            record.interfaces.push_back(std::move(usbInterface));
        } else {
            // Only the first interface's class is wanted: mark it taken.
            record.interfaces.push_back(UsbInterface{});
        }
    }
    if (!(wanted & FieldInterfaces))
        for (Listed& entry : listed) entry.record.interfaces.clear();

    if (wanted & FieldParent)
        for (Listed& entry : listed) {
            if (entry.parentId.empty()) continue;
            const auto parent = byId.find(Upper(entry.parentId));
            if (parent != byId.end()) entry.record.parent = listed[parent->second].record.address;
        }
    if (!(wanted & FieldInstanceId))
        for (Listed& entry : listed) entry.record.instanceId.reset();
}

}  // namespace

DeviceRecordListing ListDeviceRecords(DeviceFields wanted, const ListedNames* listedNames)
{
    std::vector<Listed> listed;
    std::vector<InterfaceNode> interfaces;
    DeviceRecordListing listing;
    for (const BusRow& bus : BusTable) listing.complete[bus.kind] = BusWalk(bus.kind, wanted, listed, interfaces, listing.scanned, listedNames).Walk();
    TieTogether(listed, interfaces, wanted);
    listing.records.reserve(listed.size());
    for (Listed& entry : listed) listing.records.push_back(std::move(entry.record));
    return listing;
}
