#include "discovery/linux/sysfs_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "catalogue/id_tables.h"
#include "discovery/hardware_id.h"
#include "discovery/linux/sysfs_attributes.h"

namespace {

// The kernel numbers a bus's USB devices from 1 to 127.
constexpr uint32_t UsbDeviceNumberMax = 127;
// The kernel's NUMA node numbers (MAX_NUMNODES is at most 1024).
constexpr uint32_t NumaNodeMax = 1023;
// PCI Express links are at most 32 lanes wide.
constexpr uint32_t LinkWidthMax = 32;
// An AER file lists a dozen or two counters of one line each.
constexpr size_t AerLimit = 1024;

// Reads the attributes of one device and names, as "PATH: reason", each one
// that exists but could not be read. The attributes are opened relative to
// the bus folder ("NAME/uevent"), which spares an open and a close of the
// device's folder per device; when the first read fails, the device's folder
// is opened as before (Open), so that a refused folder is named as itself.
struct Reader {
    int folder;                          // the bus folder, or the device's own once opened
    const std::string& busPath;          // for messages
    const std::string& device;           // its name in the bus folder
    std::vector<std::string>* failures;  // may be null
    DeferredCloses* later;               // the attribute files' closing
    bool own = false;                    // folder is the device's own
    bool pathOnly = false;               // opened by Open(true)
    int bus = -1;                        // the bus folder, once Open replaced it
    std::string scratch = {};

    const char* At(const char* name)
    {
        if (own) return name;
        scratch.assign(device).append(1, '/').append(name);
        return scratch.c_str();
    }
    // The device's folder, for messages (made only when one is needed).
    std::string Path() const { return busPath + "/" + device; }
    void Check(const char* name)
    {
        const int code = errno;
        if (failures && ReadFailed(code)) failures->push_back(Path() + "/" + name + ": " + std::strerror(code));
    }
    // The device's own folder instead of the bus folder; false when it is gone
    // (or no folder), and also when it cannot be opened, which is named.
    // path: only as a place to open files from (O_PATH: the folder itself is
    // not opened for reading, which costs more).
    bool Open(bool path = false)
    {
        const int opened = OpenAt(folder, device.c_str(), (path ? O_PATH : O_RDONLY) | O_DIRECTORY | O_CLOEXEC, later);
        if (opened < 0) {
            if (failures && ReadFailed(errno)) failures->push_back(Path() + ": " + std::strerror(errno));
            return false;
        }
        bus = folder;
        folder = opened;
        own = true;
        pathOnly = path;
        return true;
    }
    // Back to the bus folder, closing the device's.
    void Leave()
    {
        CloseLater(later, folder);
        folder = bus;
        own = pathOnly = false;
    }
    // Closes the device's folder when Open opened it (through later).
    void Done()
    {
        if (own) CloseLater(later, folder);
    }
    bool Hex(const char* name, uint32_t maxValue, uint32_t& value)
    {
        errno = 0;
        if (ReadHex(folder, At(name), maxValue, value, later)) return true;
        Check(name);
        return false;
    }
    bool Decimal(const char* name, uint32_t maxValue, uint32_t& value)
    {
        errno = 0;
        if (ReadDecimal(folder, At(name), maxValue, value, later)) return true;
        Check(name);
        return false;
    }
    std::string Text(const char* name, size_t limit)
    {
        errno = 0;
        std::string text = ReadText(folder, At(name), limit, later);
        if (text.empty()) Check(name);
        return text;
    }
    // The uevent, tried relative to the bus folder first: true when it was
    // read, false when the device's folder is gone or refused (named).
    // event.text is empty when the folder is there but its uevent is not.
    bool Event(Uevent& event)
    {
        errno = 0;
        if (ReadUevent(folder, At("uevent"), event, later)) return true;
        event.text[0] = '\0';
        // A folder opened only as a place says nothing of whether it may be
        // read: it is opened as a folder, which names it when refused.
        if (pathOnly) Leave();
        if (!own && !Open()) return false;
        errno = 0;
        if (ReadUevent(folder, "uevent", event, later)) return true;
        event.text[0] = '\0';
        Check("uevent");
        return true;
    }
    std::string Link(const char* name, bool& exists)
    {
        errno = 0;
        std::string target = LinkName(folder, At(name), exists);
        if (!exists && errno != EINVAL) Check(name);
        return target;
    }
};

// Fills what the uevent holds; false when it lacks the identifiers (not a
// kernel-made folder), so the attribute files are read instead. hasDevnum:
// a USB device's number came with it (DEVNUM), so its file is not read.
bool FromUevent(const Uevent& event, bool pci, LinuxDevice& device, bool& hasDevnum)
{
    hasDevnum = false;
    size_t length;
    const char* value = event.Find(pci ? "PCI_ID" : "PRODUCT", length);
    uint32_t numbers[3];
    if (!value || !SplitNumbers(value, length, pci ? ':' : '/', 16, 0xFFFFFF, numbers, pci ? 2 : 3) || numbers[0] > 0xFFFF ||
        numbers[1] > 0xFFFF)
        return false;
    device.vendorId = numbers[0];
    device.deviceId = numbers[1];
    if (!pci) {
        device.hasRevision = numbers[2] <= 0xFFFF;
        device.revision = numbers[2];
    }
    if ((value = event.Find("DRIVER", length))) {
        device.bound = true;
        device.driver.assign(value, length);
    }
    if (pci) {
        if ((value = event.Find("PCI_SUBSYS_ID", length)) && SplitNumbers(value, length, ':', 16, 0xFFFF, numbers, 2) &&
            numbers[0] <= 0xFFFF && numbers[1] <= 0xFFFF) {
            device.hasSubsystem = true;
            device.subVendorId = numbers[0];
            device.subDeviceId = numbers[1];
        }
        if ((value = event.Find("PCI_CLASS", length)) && SplitNumbers(value, length, ':', 16, 0xFFFFFF, numbers, 1)) {
            device.hasClass = true;
            device.classCode = numbers[0];
        }
    } else {
        if ((value = event.Find("TYPE", length)) && SplitNumbers(value, length, '/', 10, 0xFF, numbers, 3)) {
            device.hasClass = true;
            device.classCode = numbers[0] << 16 | numbers[1] << 8 | numbers[2];
        }
        hasDevnum = (value = event.Find("DEVNUM", length)) && ParseDecimal(value, long(length), UsbDeviceNumberMax, device.devnum);
    }
    return true;
}

bool IsPciAddress(const std::string& text)
{
    // dddd:bb:dd.f, hex digits; domains may be longer than four digits.
    size_t dot = text.rfind('.');
    size_t colon = text.rfind(':');
    return dot != std::string::npos && colon != std::string::npos && colon + 3 == dot && dot + 2 == text.size() &&
           text.find(':') < colon;
}

// "0000:00:1c.0" above "0000:02:00.0" in the device's real path
// (/sys/devices/pci0000:00/0000:00:1c.0/0000:02:00.0).
std::string PciParent(int devicesFolder, const std::string& name)
{
    char target[1024];
    ssize_t length = readlinkat(devicesFolder, name.c_str(), target, sizeof target - 1);
    if (length <= 0) return std::string();
    std::string path(target, size_t(length));
    size_t last = path.rfind('/');
    if (last == std::string::npos || last == 0) return std::string();
    size_t before = path.rfind('/', last - 1);
    std::string parent = path.substr(before == std::string::npos ? 0 : before + 1,
                                     last - (before == std::string::npos ? 0 : before + 1));
    return IsPciAddress(parent) ? parent : std::string();
}

// USB: "usb1" is bus 1's root hub; "1-1.4" is port 4 of the hub on port 1.
struct UsbAddress {
    long bus = -1;
    std::vector<long> ports;
};

bool ParseUsbName(const std::string& name, UsbAddress& address)
{
    auto number = [](const std::string& text, long& value) {
        if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
        value = std::stol(text);
        return true;
    };
    if (name.compare(0, 3, "usb") == 0) return number(name.substr(3), address.bus);
    size_t dash = name.find('-');
    if (dash == std::string::npos || !number(name.substr(0, dash), address.bus)) return false;
    size_t from = dash + 1;
    while (true) {
        size_t dot = name.find('.', from);
        long port;
        if (!number(name.substr(from, dot == std::string::npos ? std::string::npos : dot - from), port)) return false;
        address.ports.push_back(port);
        if (dot == std::string::npos) return true;
        from = dot + 1;
    }
}

// A bus folder's entry: a device (its USB address) and whether it is a
// folder of its own rather than the kernel's link.
struct Entry {
    UsbAddress address;
    std::string name;
    bool folder;
};

std::string UsbParent(const std::string& name, const UsbAddress& address)
{
    if (address.ports.empty()) return std::string();
    if (address.ports.size() == 1) return "usb" + std::to_string(address.bus);
    return name.substr(0, name.rfind('.'));
}

// "8.0 GT/s PCIe" gives "8GT/s", "2.5 GT/s PCIe" "2.5GT/s"; "Unknown",
// "0" or anything else not a speed gives "".
std::string LinkSpeed(const std::string& text)
{
    const size_t space = text.find(' ');
    if (space == 0 || space == std::string::npos || space > 8 || text.compare(space, 5, " GT/s") != 0) return std::string();
    std::string number = text.substr(0, space);
    if (number.find_first_not_of("0123456789.") != std::string::npos || number[0] == '.' ||
        number.find_first_not_of("0.") == std::string::npos)
        return std::string();
    if (number.size() > 2 && number.compare(number.size() - 2, 2, ".0") == 0) number.resize(number.size() - 2);
    return number + "GT/s";
}

// The TOTAL_ line of an AER file ("TOTAL_ERR_COR 3"), or -1.
int64_t AerTotal(const std::string& text)
{
    size_t at = text.rfind("TOTAL_");
    if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) return -1;
    const size_t space = text.find(' ', at);
    if (space == std::string::npos) return -1;
    const size_t end = std::min(text.find('\n', space), text.size());
    uint32_t value;
    if (!ParseDecimal(text.c_str() + space + 1, long(end - space - 1), 0xFFFFFFFF, value)) return -1;
    return value;
}

// At most four link and three AER files a function, none looked for where
// the kernel makes none: the link files only where the function is PCI
// Express (it has a maximum speed), so a conventional function costs one
// failed open; the AER files only on a PCI Express function, and as the
// kernel shows the three together or not at all (where the function has no
// AER capability or the kernel was built without it), the other two only
// where the first is there.
void ReadHealth(Reader& reader, LinuxDevice& device)
{
    errno = 0;
    const std::string maxSpeed = reader.Text("max_link_speed", AttributeLimit);
    if (maxSpeed.empty()) return;
    device.health.link.maxSpeed = LinkSpeed(maxSpeed);
    device.health.link.speed = LinkSpeed(reader.Text("current_link_speed", AttributeLimit));
    reader.Decimal("max_link_width", LinkWidthMax, device.health.link.maxWidth);
    reader.Decimal("current_link_width", LinkWidthMax, device.health.link.width);
    static const char* const files[AerKinds] = {"aer_dev_correctable", "aer_dev_nonfatal", "aer_dev_fatal"};
    for (int kind = 0; kind < AerKinds; ++kind) {
        const std::string text = reader.Text(files[kind], AerLimit);
        if (text.empty() && kind == AerCorrectable && errno == ENOENT) return;
        device.health.aer[kind] = text.empty() ? -1 : AerTotal(text);
    }
}

// "3.20" from the kernel's " 3.20" (bcdUSB); "" when not of that form.
std::string UsbVersion(const std::string& text)
{
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return std::string();
    std::string version = text.substr(start);
    const size_t dot = version.find('.');
    if (dot == 0 || dot == std::string::npos || version.size() - dot != 3 ||
        version.find_first_not_of("0123456789abcdef.") != std::string::npos || version.find('.', dot + 1) != std::string::npos)
        return std::string();
    return version;
}

void ReadPci(Reader& reader, int devicesFolder, unsigned fields, bool fromUevent, LinuxDevice& device)
{
    uint32_t value;
    if (fromUevent) fields &= ~(SysfsClass | SysfsSubsystem);
    if ((fields & SysfsClass) && reader.Hex("class", 0xFFFFFF, value)) {
        device.hasClass = true;
        device.classCode = value;
    }
    if (fields & SysfsSubsystem) {
        uint32_t subVendor, subDevice;
        if (reader.Hex("subsystem_vendor", 0xFFFF, subVendor) && reader.Hex("subsystem_device", 0xFFFF, subDevice)) {
            device.hasSubsystem = true;
            device.subVendorId = subVendor;
            device.subDeviceId = subDevice;
        }
    }
    if ((fields & SysfsRevision) && reader.Hex("revision", 0xFF, value)) {
        device.hasRevision = true;
        device.revision = value;
    }
    if (fields & SysfsParent) device.parent = PciParent(devicesFolder, device.address);
    if ((fields & SysfsNuma) && reader.Decimal("numa_node", NumaNodeMax, value)) device.numaNode = value;
    if (fields & SysfsHealth) ReadHealth(reader, device);
}

void ReadUsb(Reader& reader, unsigned fields, bool fromUevent, bool hasDevnum, LinuxDevice& device)
{
    uint32_t value;
    if (fromUevent) fields &= ~(SysfsClass | SysfsRevision);
    if ((fields & SysfsRevision) && reader.Hex("bcdDevice", 0xFFFF, value)) {
        device.hasRevision = true;
        device.revision = value;
    }
    if (fields & SysfsClass) {
        uint32_t cls, sub = 0, protocol = 0;
        if (reader.Hex("bDeviceClass", 0xFF, cls)) {
            reader.Hex("bDeviceSubClass", 0xFF, sub);
            reader.Hex("bDeviceProtocol", 0xFF, protocol);
            device.hasClass = true;
            device.classCode = cls << 16 | sub << 8 | protocol;
        }
    }
    if (fields & SysfsSpeed) {
        device.speed = reader.Text("speed", AttributeLimit);
        if (!hasDevnum) reader.Decimal("devnum", UsbDeviceNumberMax, device.devnum);
    }
    if (fields & SysfsStrings) {
        const bool always = !(fields & SysfsStringsIfUnnamed);
        if (always || !FindVendorName(UsbVendorTable, UsbVendorCount, device.vendorId))
            device.manufacturer = reader.Text("manufacturer", StringLimit);
        if (always || !FindDeviceName(UsbDeviceTable, UsbDeviceCount, device.vendorId, device.deviceId))
            device.product = reader.Text("product", StringLimit);
    }
    if ((fields & SysfsHealth) && !device.rootHub) {
        device.health.usbVersion = UsbVersion(reader.Text("version", AttributeLimit));
        if (BelowCapability(device.health, device.speed)) {
            // The port the device is plugged into (the kernel's link to a
            // usbN-portM folder) has a peer when its connector offers USB 3.
            bool port = false, peer = false;
            reader.Link("port", port);
            if (port) {
                reader.Link("port/peer", peer);
                device.health.portPeer = peer ? UsbPortPeer::Peer : UsbPortPeer::NoPeer;
            }
        }
    }
}

void ReadInterface(int devicesFolder, const std::string& busPath, const std::string& name, unsigned fields,
                   std::vector<std::string>* failures, DeferredCloses& later, LinuxDevice& device)
{
    Reader reader{devicesFolder, busPath, name, failures, &later};
    Uevent event;
    if (!reader.Event(event)) return;
    UsbInterface interface{name, 0, std::string()};
    size_t length;
    const char* value;
    uint32_t numbers[3];
    if (event.text[0] && (value = event.Find("INTERFACE", length)) && SplitNumbers(value, length, '/', 10, 0xFF, numbers, 3)) {
        interface.classCode = numbers[0] << 16 | numbers[1] << 8 | numbers[2];
        if ((value = event.Find("DRIVER", length))) interface.driver.assign(value, length);
    } else {
        uint32_t cls = 0, sub = 0, protocol = 0;
        reader.Hex("bInterfaceClass", 0xFF, cls);
        reader.Hex("bInterfaceSubClass", 0xFF, sub);
        reader.Hex("bInterfaceProtocol", 0xFF, protocol);
        interface.classCode = cls << 16 | sub << 8 | protocol;
        bool bound = false;
        interface.driver = reader.Link("driver", bound);
    }
    if (!(fields & (SysfsDriver | SysfsInterfaces))) interface.driver.clear();
    reader.Done();
    device.interfaces.push_back(interface);
}

// "1-1.4:1.0" belongs to "1-1.4"; config 1, interface 0.
bool LessInterface(const std::string& a, const std::string& b)
{
    auto numbers = [](const std::string& name) {
        size_t colon = name.find(':');
        size_t dot = name.find('.', colon);
        long config = std::atol(name.c_str() + colon + 1);
        long number = dot == std::string::npos ? 0 : std::atol(name.c_str() + dot + 1);
        return std::make_pair(config, number);
    };
    return numbers(a) < numbers(b);
}

// A bus's folder, open while its devices are read, and its entries in the
// order the kernel lists them.
struct BusListing {
    std::string path;
    DIR* dir = nullptr;
    int fd = -1;
    std::vector<Entry> entries;
};

// Lists the folder of a bus; true with no folder open when the machine has
// no such bus, false with error when it cannot be listed.
bool ListBus(const std::string& root, DeviceKind kind, BusListing& listing, std::string& error)
{
    listing.path = root + "/" + BusOf(kind).sysfsFolder;
    listing.dir = opendir(listing.path.c_str());
    if (!listing.dir) {
        if (errno == ENOENT) return true;  // no such bus on this machine
        error = listing.path + ": " + std::strerror(errno);
        return false;
    }
    listing.fd = dirfd(listing.dir);
    errno = 0;
    while (dirent* entry = readdir(listing.dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") listing.entries.push_back({UsbAddress(), name, entry->d_type == DT_DIR});
        errno = 0;
    }
    if (errno != 0) {
        error = listing.path + ": " + std::strerror(errno);
        closedir(listing.dir);
        listing.dir = nullptr;
        return false;
    }
    return true;
}

// What every device of either bus has: its identifiers and driver, from its
// uevent in one read or, in a folder without one (a copied or made-up
// tree), attribute by attribute. False when the device is left out: it
// could not be read (named in failures) or lacks an identifier.
bool ReadIdentity(Reader& reader, DeviceKind kind, unsigned fields, LinuxDevice& device, bool& fromUevent,
                  bool& hasDevnum)
{
    Uevent event;
    if (!reader.Event(event)) return false;
    fromUevent = event.text[0] && FromUevent(event, kind == DeviceKind::Pci, device, hasDevnum);
    if (!fromUevent) {
        const BusRow& bus = BusOf(kind);
        if (!reader.Hex(bus.vendorAttribute, 0xFFFF, device.vendorId) ||
            !reader.Hex(bus.deviceAttribute, 0xFFFF, device.deviceId)) {
            reader.Done();
            return false;
        }
        device.driver = reader.Link("driver", device.bound);
    }
    if (!(fields & SysfsDriver)) device.driver.clear();
    return true;
}

// The PCI reader: the functions in name order (domain, bus, device,
// function), each with what fields asks for.
void ReadPciBus(BusListing& listing, unsigned fields, std::vector<LinuxDevice>& devices,
                std::vector<std::string>* failures)
{
    std::vector<Entry>& names = listing.entries;
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    devices.reserve(names.size());
    DeferredCloses later;
    for (const Entry& entry : names) {
        Reader reader{listing.fd, listing.path, entry.name, failures, &later};
        // Made in place; taken back when the device is left out.
        LinuxDevice& device = devices.emplace_back();
        device.bus = DeviceKind::Pci;
        device.address = entry.name;
        // With health a function's files are many (up to nine): where its
        // entry is the kernel's link into the device hierarchy, its folder
        // is opened once as a place (O_PATH), so the kernel does not walk
        // that link again for each of them.
        bool fromUevent = false, hasDevnum = false;
        if (((fields & SysfsHealth) && !entry.folder && !reader.Open(true)) ||
            !ReadIdentity(reader, DeviceKind::Pci, fields, device, fromUevent, hasDevnum)) {
            devices.pop_back();
            continue;
        }
        // The kernel's entries are links into the device hierarchy; a
        // folder in their place (a copied tree) has no parent to read.
        ReadPci(reader, listing.fd, entry.folder ? fields & ~SysfsParent : fields, fromUevent, device);
        reader.Done();
    }
    CloseAll(later);
    if (fields & SysfsHealth) {
        // The port's capability is its bridge's link, read once as a
        // device of its own.
        std::map<std::string, const PciLink*> links;
        for (const LinuxDevice& device : devices) links.emplace(device.address, &device.health.link);
        for (LinuxDevice& device : devices) {
            auto bridge = device.parent.empty() ? links.end() : links.find(device.parent);
            if (bridge != links.end() && bridge->second != &device.health.link) device.health.port = *bridge->second;
        }
    }
}

// A USB device's interfaces, as far as fields wants them: a device of
// class 0 is described by its first interface; only that one is read when
// the interfaces themselves are not wanted.
void ReadUsbInterfaces(BusListing& listing, unsigned fields, std::vector<std::string>* interfaceNames,
                       std::vector<std::string>* failures, DeferredCloses& later, LinuxDevice& device)
{
    const bool classFromInterface = device.hasClass && (device.classCode >> 16) == 0;
    if (interfaceNames && ((fields & SysfsInterfaces) || classFromInterface)) {
        std::sort(interfaceNames->begin(), interfaceNames->end(), LessInterface);
        for (const std::string& interface : *interfaceNames) {
            ReadInterface(listing.fd, listing.path, interface, fields, failures, later, device);
            if (!(fields & SysfsInterfaces) && !device.interfaces.empty()) break;
        }
    }
    if (classFromInterface && !device.interfaces.empty()) device.classCode = device.interfaces.front().classCode;
    if (!(fields & SysfsInterfaces)) device.interfaces.clear();
}

// The USB reader: the devices by bus, root hub first, then port path, each
// with what fields asks for; the interfaces' entries go with their device.
void ReadUsbBus(BusListing& listing, unsigned fields, std::vector<LinuxDevice>& devices,
                std::vector<std::string>* failures)
{
    std::vector<Entry> names;
    std::map<std::string, std::vector<std::string>> interfaces;  // device name -> its interfaces
    for (Entry& entry : listing.entries) {
        const size_t colon = entry.name.find(':');
        if (colon != std::string::npos) {
            // "1-1.4:1.0" belongs to 1-1.4; a root hub's are "1-0:1.0", it is usb1.
            std::string owner = entry.name.substr(0, colon);
            if (owner.size() > 2 && owner.compare(owner.size() - 2, 2, "-0") == 0)
                owner = "usb" + owner.substr(0, owner.size() - 2);
            if (fields & (SysfsClass | SysfsInterfaces)) interfaces[owner].push_back(entry.name);
            continue;
        }
        if (ParseUsbName(entry.name, entry.address)) names.push_back(entry);
    }
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        return std::tie(a.address.bus, a.address.ports, a.name) < std::tie(b.address.bus, b.address.ports, b.name);
    });
    devices.reserve(names.size());
    DeferredCloses later;
    for (const Entry& entry : names) {
        Reader reader{listing.fd, listing.path, entry.name, failures, &later};
        LinuxDevice& device = devices.emplace_back();
        device.bus = DeviceKind::Usb;
        device.address = entry.name;
        bool fromUevent = false, hasDevnum = false;
        if (!ReadIdentity(reader, DeviceKind::Usb, fields, device, fromUevent, hasDevnum)) {
            devices.pop_back();
            continue;
        }
        device.rootHub = entry.address.ports.empty();
        if (fields & SysfsParent) device.parent = UsbParent(entry.name, entry.address);
        ReadUsb(reader, fields, fromUevent, hasDevnum, device);
        reader.Done();
        if (fields & (SysfsClass | SysfsInterfaces)) {
            auto found = interfaces.find(entry.name);
            ReadUsbInterfaces(listing, fields, found != interfaces.end() ? &found->second : nullptr, failures, later,
                              device);
        }
    }
    CloseAll(later);
}

}  // namespace

bool ReadSysfsDevices(const std::string& root, DeviceKind kind, unsigned fields, std::vector<LinuxDevice>& devices,
                      std::string& error, std::vector<std::string>* failures)
{
    devices.clear();
    BusListing listing;
    if (!ListBus(root, kind, listing, error)) return false;
    if (!listing.dir) return true;
    using BusReader = void (*)(BusListing&, unsigned, std::vector<LinuxDevice>&, std::vector<std::string>*);
    static const PerBus<BusReader> readers{{ReadPciBus, ReadUsbBus}};
    readers[kind](listing, fields, devices, failures);
    closedir(listing.dir);
    return true;
}

void RecordLinuxDevices(const PerBus<std::vector<LinuxDevice>>& devices, const BusRegistries& registries,
                        ScanFingerprints& fingerprints)
{
    fingerprints = ScanFingerprints{};
    for (DeviceRegistry* registry : registries.items) registry->Clear();
    for (const BusRow& bus : BusTable) {
        const std::vector<LinuxDevice>* list = &devices[bus.kind];
        // In the sorted order of the sysfs names, so a machine keeps the
        // fingerprint it has always had.
        std::vector<const LinuxDevice*> order;
        for (const LinuxDevice& device : *list)
            if (!device.rootHub) order.push_back(&device);
        std::sort(order.begin(), order.end(),
                  [](const LinuxDevice* a, const LinuxDevice* b) { return a->address < b->address; });
        for (const LinuxDevice* device : order)
            RecordIds(device->bus, device->vendorId, device->deviceId, device->bound, *registries[device->bus],
                      fingerprints);
    }
    ComputeFingerprints(fingerprints);
}

std::vector<LinuxDevice> AllDevices(PerBus<std::vector<LinuxDevice>>&& devices)
{
    std::vector<LinuxDevice> all = std::move(devices[BusTable[0].kind]);
    for (const BusRow& bus : BusTable)
        if (&bus != BusTable)
            all.insert(all.end(), std::make_move_iterator(devices[bus.kind].begin()),
                       std::make_move_iterator(devices[bus.kind].end()));
    return all;
}

PerBus<std::vector<LinuxDevice>> DevicesByBus(const std::vector<LinuxDevice>& devices)
{
    PerBus<std::vector<LinuxDevice>> byBus;
    for (const LinuxDevice& device : devices) byBus[device.bus].push_back(device);
    return byBus;
}

bool ScanLinux(const std::string& root, unsigned fields, int onlyBus, LinuxScan& scan,
               const std::function<bool(const std::string& error)>& onError, std::vector<std::string>* failures)
{
    std::string error;
    for (const BusRow& bus : BusTable) {
        if (onlyBus >= 0 && onlyBus != int(bus.kind)) continue;
        if (ReadSysfsDevices(root, bus.kind, fields, scan.devices[bus.kind], error, failures)) continue;
        scan.read[bus.kind] = false;
        scan.devices[bus.kind].clear();
        if (!onError(error)) return false;
    }
    return true;
}

ScanRecords::ScanRecords(const PerBus<std::vector<LinuxDevice>>& devices)
{
    BusRegistries registries;
    for (const BusRow& bus : BusTable) registries[bus.kind] = &registries_[bus.kind].emplace(bus.kind);
    RecordLinuxDevices(devices, registries, fingerprints_);
}

PerBus<const DeviceRegistry*> ScanRecords::Registries() const
{
    PerBus<const DeviceRegistry*> registries;
    for (const BusRow& bus : BusTable) registries[bus.kind] = &*registries_[bus.kind];
    return registries;
}

bool CheckSysfsRoot(const std::string& root, std::string& error)
{
    struct stat info;
    if (stat(root.c_str(), &info) != 0) {
        error = root + ": " + std::strerror(errno);
        return false;
    }
    const std::string bus = root + "/bus";
    DIR* dir = opendir(bus.c_str());
    if (!dir) {
        error = root + ": not a readable sysfs tree (" + bus + ": " + std::strerror(errno) + ")";
        return false;
    }
    closedir(dir);
    return true;
}

bool ScanSysfs(const std::string& root, const BusRegistries& registries, ScanFingerprints& fingerprints,
               std::string& error)
{
    fingerprints = ScanFingerprints{};
    for (DeviceRegistry* registry : registries.items) registry->Clear();
    if (!CheckSysfsRoot(root, error)) return false;
    PerBus<std::vector<LinuxDevice>> devices;
    std::vector<std::string> failures;
    for (const BusRow& bus : BusTable)
        if (!ReadSysfsDevices(root, bus.kind, SysfsIds, devices[bus.kind], error, &failures)) return false;
    if (!failures.empty()) {  // a partial scan would give another machine's fingerprints
        error = "cannot read " + failures.front();
        return false;
    }
    RecordLinuxDevices(devices, registries, fingerprints);
    return true;
}
