#include "discovery/linux/sysfs_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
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
#include "discovery/linux/sysfs_identity.h"

namespace {

// An empty text read is no value: the device did not say it.
std::optional<std::string> NonEmpty(std::string text)
{
    if (text.empty()) return std::nullopt;
    return text;
}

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
    std::vector<std::string>* healthFailures = nullptr;  // where the health files' are named
    // The last read's failure (its errno), 0 when it read. errno itself is
    // only looked at right after a call that failed: a call that succeeds
    // may leave it as an earlier one set it (an open retried after EMFILE).
    int failure = 0;

    const char* At(const char* name)
    {
        if (own) return name;
        scratch.assign(device).append(1, '/').append(name);
        return scratch.c_str();
    }
    // The device's folder, for messages (made only when one is needed).
    std::string Path() const { return busPath + "/" + device; }
    // Names name as not read when code says it exists but could not be read.
    void Check(const char* name, int code)
    {
        failure = code;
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
            const int code = errno;
            if (failures && ReadFailed(code)) failures->push_back(Path() + ": " + std::strerror(code));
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
    // The attribute's length (0: only white space), or -1 when it could
    // not be read (named where it exists).
    long Attribute(const char* name, char* text, size_t size, const char* at = nullptr)
    {
        const long length = ReadAttribute(folder, at ? at : At(name), text, size, later);
        if (length < 0) Check(name, errno);
        else failure = 0;
        return length;
    }
    bool Hex(const char* name, uint32_t maxValue, uint32_t& value)
    {
        char text[AttributeLimit + 1];
        const long length = Attribute(name, text, sizeof text);
        return length > 0 && ParseHex(text, length, maxValue, value);
    }
    bool Decimal(const char* name, uint32_t maxValue, uint32_t& value)
    {
        char text[AttributeLimit + 1];
        const long length = Attribute(name, text, sizeof text);
        return length > 0 && ParseDecimal(text, length, maxValue, value);
    }
    std::string Text(const char* name, size_t limit)
    {
        // Most texts are a line (a link speed, a USB string, an AER file):
        // their buffer is on the stack rather than allocated per file.
        char small[1024 + 1];
        std::vector<char> large(limit + 1 > sizeof small ? limit + 1 : 0);
        char* const text = large.empty() ? small : large.data();
        const long length = Attribute(name, text, limit + 1);
        return length > 0 ? std::string(text, size_t(length)) : std::string();
    }
    // The uevent, tried relative to the bus folder first: true when it was
    // read, false when the device's folder is gone or refused (named).
    // event.text is empty when the folder is there but its uevent is not.
    bool Event(Uevent& event)
    {
        if (ReadAttribute(folder, At("uevent"), event.text, sizeof event.text, later) > 0) return true;
        event.text[0] = '\0';
        // A folder opened only as a place says nothing of whether it may be
        // read: it is opened as a folder, which names it when refused.
        if (pathOnly) Leave();
        if (!own && !Open()) return false;
        if (Attribute("uevent", event.text, sizeof event.text, "uevent") > 0) return true;
        event.text[0] = '\0';
        return true;
    }
    std::string Link(const char* name, bool& exists)
    {
        std::string target = LinkName(folder, At(name), exists);
        if (!exists) {
            const int code = errno;
            if (code != EINVAL) Check(name, code);  // EINVAL: no link
            else failure = code;
        } else {
            failure = 0;
        }
        return target;
    }
};

// Health files name their read failures apart: a figure that cannot be read
// is not known and fails nothing, unlike an identity file, whose failure
// would make the scan another machine's.
struct HealthReads {
    Reader& reader;
    std::vector<std::string>* const identity;
    HealthReads(Reader& r, std::vector<std::string>* health) : reader(r), identity(r.failures) { r.failures = health; }
    ~HealthReads() { reader.failures = identity; }
    HealthReads(const HealthReads&) = delete;
    HealthReads& operator=(const HealthReads&) = delete;
};

// Fills what the uevent holds; false when it lacks the identifiers (not a
// kernel-made folder), so the attribute files are read instead. hasDevnum:
// a USB device's number came with it (DEVNUM), so its file is not read.
bool FromUevent(const Uevent& event, bool pci, DeviceRecord& device, bool& hasDevnum)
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
        if (numbers[2] <= 0xFFFF) device.revision = numbers[2];
    }
    if ((value = event.Find("DRIVER", length))) {
        device.installed = true;
        device.driver = NonEmpty(std::string(value, length));
    }
    if (pci) {
        if ((value = event.Find("PCI_SUBSYS_ID", length)) && SplitNumbers(value, length, ':', 16, 0xFFFF, numbers, 2) &&
            numbers[0] <= 0xFFFF && numbers[1] <= 0xFFFF) {
            device.subsystem = SubsystemIds{numbers[0], numbers[1]};
        }
        if ((value = event.Find("PCI_CLASS", length)) && SplitNumbers(value, length, ':', 16, 0xFFFFFF, numbers, 1)) {
            device.classCode = numbers[0];
        }
    } else {
        if ((value = event.Find("TYPE", length)) && SplitNumbers(value, length, '/', 10, 0xFF, numbers, 3)) {
            device.classCode = numbers[0] << 16 | numbers[1] << 8 | numbers[2];
        }
        uint32_t devnum;
        hasDevnum = (value = event.Find("DEVNUM", length)) && ParseDecimal(value, long(length), UsbDeviceNumberMax, devnum);
        if (hasDevnum && devnum != 0) device.devnum = devnum;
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

// "pci0000:00", the root bus a host bridge opens: hex domain, colon, bus.
bool IsRootBus(const std::string& text)
{
    const size_t colon = text.find(':');
    return text.compare(0, 3, "pci") == 0 && colon != std::string::npos && colon > 3 && colon + 3 == text.size() &&
           text.find_first_not_of("0123456789abcdef:", 3) == std::string::npos && text.find(':', colon + 1) == std::string::npos;
}

// "0000:00:1c.0" above "0000:02:00.0" in the device's real path
// (/sys/devices/pci0000:00/0000:00:1c.0/0000:02:00.0); empty when nothing
// there is a PCI function, rootBus true when a root bus is (pci0000:00). A
// path that fills the buffer may have been cut short, so that its last
// folders would name the wrong parent: it names none.
std::string PciParent(int devicesFolder, const std::string& name, bool& rootBus)
{
    rootBus = false;
    char target[1024];
    ssize_t length = readlinkat(devicesFolder, name.c_str(), target, sizeof target);
    if (length <= 0 || size_t(length) >= sizeof target) return std::string();
    std::string path(target, size_t(length));
    size_t last = path.rfind('/');
    if (last == std::string::npos || last == 0) return std::string();
    size_t before = path.rfind('/', last - 1);
    std::string parent = path.substr(before == std::string::npos ? 0 : before + 1,
                                     last - (before == std::string::npos ? 0 : before + 1));
    if (IsPciAddress(parent)) return parent;
    rootBus = IsRootBus(parent);
    return std::string();
}

// A PCI Express port's type, which tells which link a bridge's link files
// describe: a root port's and a switch's downstream port's are the link
// below them (their child's), an upstream port's the link above it.
enum class PortType { Unknown, RootPort, Upstream, Downstream, Other };

// Where a PCI function sits, for judging its link.
struct Place {
    bool rootBus = false;               // its real path puts it directly on a root bus
    bool bridge = false;                // a PCI-to-PCI bridge (class 0604 or 0609)
    PortType type = PortType::Unknown;  // a bridge's, from its PCI Express capability
};

// The device or port type of the PCI Express capability in what could be
// read of configuration space; Unknown where the list leads beyond it (a
// reader other than root gets the first 64 bytes only) or has no such
// capability. Each step of the list is bounded, and so is its length.
PortType ExpressPortType(const unsigned char* config, long length)
{
    // Status bit 4: the function has a capability list, its head at 0x34.
    if (length < 0x40 || !(config[0x06] & 0x10)) return PortType::Unknown;
    unsigned at = config[0x34] & 0xFCu;
    for (int hops = 0; hops < 48 && at >= 0x40; ++hops) {
        if (long(at) + 4 > length) return PortType::Unknown;
        if (config[at] == 0x10) {  // PCI Express; the type in bits 7:4 of its capabilities register
            switch ((config[at + 2] >> 4) & 0xF) {
            case 4: return PortType::RootPort;
            case 5: return PortType::Upstream;
            case 6: return PortType::Downstream;
            default: return PortType::Other;
            }
        }
        at = config[at + 1] & 0xFCu;
    }
    return PortType::Unknown;
}

// The type a bridge has below a port of type above, as the kernel lays out
// the hierarchy: a switch's upstream port below a root or downstream port,
// its downstream ports below that.
PortType BelowPort(PortType above)
{
    switch (above) {
    case PortType::RootPort:
    case PortType::Downstream: return PortType::Upstream;
    case PortType::Upstream: return PortType::Downstream;
    default: return PortType::Unknown;
    }
}

// Each link is judged at its lower end only, against the port above it: a
// function's port is its parent where that parent is a root port or a
// switch's downstream port. A bridge's type is its capability's where
// configuration space could be read that far, else the hierarchy's: a
// bridge directly on a root bus is a root port, those below it alternate
// between upstream and downstream ports. A root or downstream port is never
// judged (its link files describe its child's link), nor is a function whose
// parent is not a bridge or of a type that cannot be told.
void JudgeLinks(std::vector<DeviceRecord>& devices, const std::vector<Place>& places)
{
    const size_t count = devices.size(), none = size_t(-1);
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < count; ++i) index.emplace(devices[i].address.value_or(""), i);
    std::vector<size_t> parentOf(count, none);
    for (size_t i = 0; i < count; ++i) {
        const auto found = !devices[i].parent ? index.end() : index.find(*devices[i].parent);
        if (found != index.end() && found->second != i) parentOf[i] = found->second;
    }
    // Types settle from the top down; a forged tree's parents may form a
    // loop, whose bridges are then of no type that can be told.
    enum State : char { Open, Visiting, Settled };
    std::vector<PortType> types(count, PortType::Unknown);
    std::vector<char> state(count, Open);
    std::vector<size_t> chain;
    for (size_t i = 0; i < count; ++i) {
        chain.clear();
        PortType above = PortType::Unknown;
        for (size_t at = i;;) {
            if (state[at] == Settled) {
                above = types[at];
                break;
            }
            if (state[at] == Visiting) break;
            const Place& place = places[at];
            PortType own = PortType::Unknown;
            const bool settled = !place.bridge || place.type != PortType::Unknown || place.rootBus || parentOf[at] == none;
            if (!place.bridge) own = PortType::Other;
            else if (place.type != PortType::Unknown) own = place.type;
            else if (place.rootBus) own = PortType::RootPort;
            if (settled) {
                types[at] = above = own;
                state[at] = Settled;
                break;
            }
            state[at] = Visiting;
            chain.push_back(at);
            at = parentOf[at];
        }
        for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
            types[*at] = above = BelowPort(above);
            state[*at] = Settled;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        DeviceHealth& health = devices[i].health;
        health.port = PciLink{};
        const PortType own = types[i];
        if (own == PortType::RootPort || own == PortType::Downstream || (places[i].bridge && own == PortType::Unknown))
            continue;
        const size_t up = parentOf[i];
        if (up != none && (types[up] == PortType::RootPort || types[up] == PortType::Downstream))
            health.port = devices[up].health.link;
    }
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
// "0" or anything else not a speed gives nothing.
std::optional<std::string> LinkSpeed(const std::string& text)
{
    const size_t space = text.find(' ');
    if (space == 0 || space == std::string::npos || space > 8 || text.compare(space, 5, " GT/s") != 0) return std::nullopt;
    std::string number = text.substr(0, space);
    if (number.find_first_not_of("0123456789.") != std::string::npos || number[0] == '.' ||
        number.find_first_not_of("0.") == std::string::npos)
        return std::nullopt;
    if (number.size() > 2 && number.compare(number.size() - 2, 2, ".0") == 0) number.resize(number.size() - 2);
    return number + "GT/s";
}

// The TOTAL_ line of an AER file ("TOTAL_ERR_COR 3"), a 64-bit total as the
// kernel keeps it; nothing when there is none or it is not such a number.
std::optional<uint64_t> AerTotal(const std::string& text)
{
    size_t at = text.rfind("TOTAL_");
    if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) return std::nullopt;
    const size_t space = text.find(' ', at);
    if (space == std::string::npos) return std::nullopt;
    const size_t end = std::min(text.find('\n', space), text.size());
    uint64_t value;
    if (!ParseDecimal64(text.c_str() + space + 1, long(end - space - 1), value)) return std::nullopt;
    return value;
}

// A link width in lanes; 0 (no link trained) or anything unreadable is not
// known.
std::optional<uint32_t> LinkWidth(Reader& reader, const char* name)
{
    uint32_t width = 0;
    if (!reader.Decimal(name, LinkWidthMax, width) || width == 0) return std::nullopt;
    return width;
}

// At most four link and three AER files a function, none looked for where
// the kernel makes none: the link files only where the function is PCI
// Express (it has a maximum speed), so a conventional function costs one
// failed open; the AER files only on a PCI Express function, and as the
// kernel shows the three together or not at all (where the function has no
// AER capability or the kernel was built without it), the other two only
// where the first is there.
void ReadHealth(Reader& reader, DeviceRecord& device, Place& place)
{
    const HealthReads healthReads(reader, reader.healthFailures);
    const std::string maxSpeed = reader.Text("max_link_speed", AttributeLimit);
    if (maxSpeed.empty()) return;
    device.health.link.maxSpeed = LinkSpeed(maxSpeed);
    device.health.link.speed = LinkSpeed(reader.Text("current_link_speed", AttributeLimit));
    device.health.link.maxWidth = LinkWidth(reader, "max_link_width");
    device.health.link.width = LinkWidth(reader, "current_link_width");
    if (place.bridge) {
        // Only a bridge's type matters, so only a bridge's configuration
        // space is read; where it cannot be (or not that far), the
        // hierarchy tells the type instead.
        unsigned char config[256];
        const long length = ReadBytes(reader.folder, reader.At("config"), config, sizeof config, reader.later);
        if (length > 0) place.type = ExpressPortType(config, length);
    }
    static const char* const files[AerKinds] = {"aer_dev_correctable", "aer_dev_nonfatal", "aer_dev_fatal"};
    for (int kind = 0; kind < AerKinds; ++kind) {
        const std::string text = reader.Text(files[kind], AerLimit);
        if (text.empty() && kind == AerCorrectable && reader.failure == ENOENT) return;
        if (!text.empty()) device.health.aer[kind] = AerTotal(text);
    }
}

// "3.20" from the kernel's " 3.20" (bcdUSB); nothing when not of that form
// (a bcdUSB that is no BCD, as " 3.2a", included).
std::optional<std::string> UsbVersion(const std::string& text)
{
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return std::nullopt;
    std::string version = text.substr(start);
    if (!UsbVersionForm(version)) return std::nullopt;
    return version;
}

void ReadPci(Reader& reader, int devicesFolder, DeviceFields fields, bool fromUevent, DeviceRecord& device, Place& place)
{
    uint32_t value;
    // Judging a link needs to know which functions are bridges.
    if (fields & FieldHealth) fields |= FieldClass;
    if (fromUevent) fields &= ~(FieldClass | FieldSubsystem);
    if ((fields & FieldClass) && reader.Hex("class", 0xFFFFFF, value)) device.classCode = value;
    if (fields & FieldSubsystem) {
        uint32_t subVendor, subDevice;
        if (reader.Hex("subsystem_vendor", 0xFFFF, subVendor) && reader.Hex("subsystem_device", 0xFFFF, subDevice))
            device.subsystem = SubsystemIds{subVendor, subDevice};
    }
    // A subsystem vendor 0000 or ffff is no subsystem.
    if (device.subsystem && (device.subsystem->vendorId == 0 || device.subsystem->vendorId == 0xFFFF))
        device.subsystem.reset();
    if ((fields & FieldRevision) && reader.Hex("revision", 0xFF, value)) device.revision = value;
    if (fields & FieldParent) device.parent = NonEmpty(PciParent(devicesFolder, *device.address, place.rootBus));
    if ((fields & FieldNuma) && reader.Decimal("numa_node", NumaNodeMax, value)) device.numaNode = value;
    place.bridge = device.classCode && ((*device.classCode >> 8) == 0x0604 || (*device.classCode >> 8) == 0x0609);
    if (fields & FieldHealth) ReadHealth(reader, device, place);
}

// Whether a USB device's port link leads to the folder the kernel makes for
// the port it is plugged into: inside the same tree (realRoot, resolved), a
// folder named after its hub and port number ("usb2-port1" for 2-1,
// "2-1-port4" for 2-1.4) in a folder of that hub's interface ("2-0:1.0",
// "2-1:1.0"). A link that dangles, loops, or leads to a file or out of the
// tree is no port whose peer could tell anything.
bool IsOwnPort(const std::string& realRoot, const std::string& link, const std::string& name, const UsbAddress& address)
{
    if (realRoot.empty() || address.ports.empty()) return false;
    char* const resolved = realpath(link.c_str(), nullptr);
    if (!resolved) return false;
    const std::string path(resolved);
    std::free(resolved);
    struct stat info;
    const std::string inside = realRoot.back() == '/' ? realRoot : realRoot + "/";
    if (path.compare(0, inside.size(), inside) != 0 || stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    const bool onRootHub = address.ports.size() == 1;
    const std::string hub = onRootHub ? "usb" + std::to_string(address.bus) : name.substr(0, name.rfind('.'));
    const std::string interface = (onRootHub ? std::to_string(address.bus) + "-0" : hub) + ":";
    const size_t slash = path.rfind('/'), above = path.rfind('/', slash - 1);
    return path.compare(slash + 1, std::string::npos, hub + "-port" + std::to_string(address.ports.back())) == 0 &&
           path.compare(above + 1, interface.size(), interface) == 0;
}

void ReadUsb(Reader& reader, DeviceFields fields, bool fromUevent, bool hasDevnum, const UsbAddress& address,
             const std::string& realRoot, DeviceRecord& device)
{
    uint32_t value;
    if (fromUevent) fields &= ~(FieldClass | FieldRevision);
    if ((fields & FieldRevision) && reader.Hex("bcdDevice", 0xFFFF, value)) device.revision = value;
    if (fields & FieldClass) {
        uint32_t cls, sub = 0, protocol = 0;
        if (reader.Hex("bDeviceClass", 0xFF, cls)) {
            reader.Hex("bDeviceSubClass", 0xFF, sub);
            reader.Hex("bDeviceProtocol", 0xFF, protocol);
            device.classCode = cls << 16 | sub << 8 | protocol;
        }
    }
    if (fields & FieldSpeed) {
        // A speed that is no plain decimal ("012", "4.8e2") is not known.
        std::string speed = reader.Text("speed", AttributeLimit);
        if (PlainDecimal(speed)) device.speed = std::move(speed);
        if (!hasDevnum && reader.Decimal("devnum", UsbDeviceNumberMax, value) && value != 0) device.devnum = value;
    }
    if (fields & FieldStrings) {
        const bool always = !(fields & FieldStringsIfUnnamed);
        if (always || !FindVendorName(UsbVendorTable, UsbVendorCount, device.vendorId))
            device.manufacturer = NonEmpty(reader.Text("manufacturer", StringLimit));
        if (always || !FindDeviceName(UsbDeviceTable, UsbDeviceCount, device.vendorId, device.deviceId))
            device.product = NonEmpty(reader.Text("product", StringLimit));
    }
    if (fields & FieldSerial) device.serial = NonEmpty(reader.Text("serial", StringLimit));
    if ((fields & FieldHealth) && !device.rootHub) {
        const HealthReads healthReads(reader, reader.healthFailures);
        device.health.usbVersion = UsbVersion(reader.Text("version", AttributeLimit));
        if (BelowCapability(device.health, device.speed)) {
            // The port the device is plugged into (the kernel's link to a
            // usbN-portM folder) has a peer when its connector offers USB 3;
            // only a port that is the device's own can tell.
            bool port = false, peer = false;
            reader.Link("port", port);
            if (port && IsOwnPort(realRoot, reader.Path() + "/port", *device.address, address)) {
                reader.Link("port/peer", peer);
                device.health.portPeer = peer ? UsbPortPeer::Peer : UsbPortPeer::NoPeer;
            }
        }
    }
}

void ReadInterface(int devicesFolder, const std::string& busPath, const std::string& name, DeviceFields fields,
                   std::vector<std::string>* failures, DeferredCloses& later, DeviceRecord& device)
{
    Reader reader{devicesFolder, busPath, name, failures, &later};
    Uevent event;
    if (!reader.Event(event)) return;
    UsbInterface interface{name, 0, std::nullopt};
    size_t length;
    const char* value;
    uint32_t numbers[3];
    if (event.text[0] && (value = event.Find("INTERFACE", length)) && SplitNumbers(value, length, '/', 10, 0xFF, numbers, 3)) {
        interface.classCode = numbers[0] << 16 | numbers[1] << 8 | numbers[2];
        if ((value = event.Find("DRIVER", length))) interface.driver = NonEmpty(std::string(value, length));
    } else {
        uint32_t cls = 0, sub = 0, protocol = 0;
        reader.Hex("bInterfaceClass", 0xFF, cls);
        reader.Hex("bInterfaceSubClass", 0xFF, sub);
        reader.Hex("bInterfaceProtocol", 0xFF, protocol);
        interface.classCode = cls << 16 | sub << 8 | protocol;
        bool bound = false;
        interface.driver = NonEmpty(reader.Link("driver", bound));
    }
    if (!(fields & (FieldDriver | FieldInterfaces))) interface.driver.reset();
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
    std::string root;
    std::string path;
    DIR* dir = nullptr;
    int fd = -1;
    std::vector<Entry> entries;
};

// Lists the folder of a bus; true with no folder open when the machine has
// no such bus, false with error when it cannot be listed.
bool ListBus(const std::string& root, DeviceKind kind, BusListing& listing, std::string& error)
{
    listing.root = root;
    listing.path = root + "/" + BusOf(kind).sysfsFolder;
    listing.dir = opendir(listing.path.c_str());
    if (!listing.dir) {
        const int code = errno;
        if (code == ENOENT) return true;  // no such bus on this machine
        error = listing.path + ": " + std::strerror(code);
        return false;
    }
    listing.fd = dirfd(listing.dir);
    // readdir tells its end from its failure only by errno, which is set
    // to 0 right before each call (what the loop does may leave it set).
    int readFailure = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing.dir);
        if (!entry) {
            readFailure = errno;
            break;
        }
        std::string name = entry->d_name;
        if (name != "." && name != "..") listing.entries.push_back({UsbAddress(), name, entry->d_type == DT_DIR});
    }
    if (readFailure != 0) {
        error = listing.path + ": " + std::strerror(readFailure);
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
bool ReadIdentity(Reader& reader, DeviceKind kind, DeviceFields fields, DeviceRecord& device, bool& fromUevent,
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
        device.driver = NonEmpty(reader.Link("driver", device.installed));
    }
    if (!(fields & FieldDriver)) device.driver.reset();
    return true;
}

// What names a device beyond its address: its path in the device tree
// (FieldInstanceId) and its driver's module version (FieldDriverPackage).
// A module's version is read once for all the devices its driver is bound
// to, from the first one's driver link; a driver built into the kernel has
// none. Date and provider are not facts sysfs keeps.
class PackageReader {
public:
    PackageReader(const BusListing& listing, DeviceKind kind, DeviceFields fields)
        : root_(listing.root), folder_(BusOf(kind).sysfsFolder), fields_(fields)
    {
    }
    void Read(const std::string& name, DeviceRecord& device)
    {
        if (fields_ & FieldInstanceId) device.instanceId = SysfsDevicePath(root_, folder_, name);
        if (!(fields_ & FieldDriverPackage) || !device.driver) return;
        auto known = versions_.find(*device.driver);
        if (known == versions_.end())
            known = versions_.emplace(*device.driver, SysfsModuleVersion(root_, folder_ + "/" + name + "/driver")).first;
        device.driverVersion = known->second;
    }

private:
    const std::string& root_;
    const std::string folder_;
    DeviceFields fields_;
    std::map<std::string, std::optional<std::string>> versions_;  // driver name -> its module's version
};

// Room for count records at once. A large bus's records are one block of
// several megabytes that every scan touches whole: where the kernel allows
// it, that block is backed by huge pages, so filling it costs a few page
// faults instead of one for every 4 KiB.
void ReserveRecords(std::vector<DeviceRecord>& devices, size_t count)
{
    devices.reserve(count);
    constexpr uintptr_t HugePage = uintptr_t(2) << 20;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(devices.data());
    const uintptr_t end = begin + devices.capacity() * sizeof(DeviceRecord);
    const uintptr_t first = (begin + HugePage - 1) & ~(HugePage - 1);
    if (first < end && end - first >= HugePage)
        madvise(reinterpret_cast<void*>(first), (end - first) & ~(HugePage - 1), MADV_HUGEPAGE);  // a hint only
}

// The PCI reader: the functions in name order (domain, bus, device,
// function), each with what fields asks for.
void ReadPciBus(BusListing& listing, DeviceFields fields, std::vector<DeviceRecord>& devices,
                std::vector<std::string>* failures, std::vector<std::string>* healthFailures)
{
    std::vector<Entry>& names = listing.entries;
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    ReserveRecords(devices, names.size());
    std::vector<Place> places;  // beside devices
    DeferredCloses later;
    PackageReader package(listing, DeviceKind::Pci, fields);
    for (const Entry& entry : names) {
        Reader reader{listing.fd, listing.path, entry.name, failures, &later};
        reader.healthFailures = healthFailures;
        // Made in place; taken back when the device is left out.
        DeviceRecord& device = devices.emplace_back();
        device.bus = DeviceKind::Pci;
        device.address = entry.name;
        // With health a function's files are many (up to nine): where its
        // entry is the kernel's link into the device hierarchy, its folder
        // is opened once as a place (O_PATH), so the kernel does not walk
        // that link again for each of them.
        bool fromUevent = false, hasDevnum = false;
        if (((fields & FieldHealth) && !entry.folder && !reader.Open(true)) ||
            !ReadIdentity(reader, DeviceKind::Pci, fields, device, fromUevent, hasDevnum)) {
            devices.pop_back();
            continue;
        }
        package.Read(entry.name, device);
        // The kernel's entries are links into the device hierarchy; a
        // folder in their place (a copied tree) has no parent to read.
        Place& place = places.emplace_back();
        ReadPci(reader, listing.fd, entry.folder ? fields & ~FieldParent : fields, fromUevent, device, place);
        reader.Done();
    }
    CloseAll(later);
    // The port's capability is its bridge's link, read once as a device of
    // its own.
    if (fields & FieldHealth) JudgeLinks(devices, places);
}

// A USB device's interfaces, as far as fields wants them: a device of
// class 0 is described by its first interface; only that one is read when
// the interfaces themselves are not wanted.
void ReadUsbInterfaces(BusListing& listing, DeviceFields fields, std::vector<std::string>* interfaceNames,
                       std::vector<std::string>* failures, DeferredCloses& later, DeviceRecord& device)
{
    const bool classFromInterface = device.classCode && (*device.classCode >> 16) == 0;
    if (interfaceNames && ((fields & FieldInterfaces) || classFromInterface)) {
        std::sort(interfaceNames->begin(), interfaceNames->end(), LessInterface);
        for (const std::string& interface : *interfaceNames) {
            ReadInterface(listing.fd, listing.path, interface, fields, failures, later, device);
            if (!(fields & FieldInterfaces) && !device.interfaces.empty()) break;
        }
    }
    if (classFromInterface && !device.interfaces.empty()) device.classCode = device.interfaces.front().classCode;
    if (!(fields & FieldInterfaces)) device.interfaces.clear();
}

// The USB reader: the devices by bus, root hub first, then port path, each
// with what fields asks for; the interfaces' entries go with their device.
void ReadUsbBus(BusListing& listing, DeviceFields fields, std::vector<DeviceRecord>& devices,
                std::vector<std::string>* failures, std::vector<std::string>* healthFailures)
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
            if (fields & (FieldClass | FieldInterfaces)) interfaces[owner].push_back(entry.name);
            continue;
        }
        if (ParseUsbName(entry.name, entry.address)) names.push_back(entry);
    }
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        return std::tie(a.address.bus, a.address.ports, a.name) < std::tie(b.address.bus, b.address.ports, b.name);
    });
    ReserveRecords(devices, names.size());
    // The tree's own folder, resolved, that a USB port must lie in.
    std::string realRoot;
    if (fields & FieldHealth) {
        if (char* const resolved = realpath(listing.root.c_str(), nullptr)) {
            realRoot = resolved;
            std::free(resolved);
        }
    }
    DeferredCloses later;
    PackageReader package(listing, DeviceKind::Usb, fields);
    for (const Entry& entry : names) {
        Reader reader{listing.fd, listing.path, entry.name, failures, &later};
        reader.healthFailures = healthFailures;
        DeviceRecord& device = devices.emplace_back();
        device.bus = DeviceKind::Usb;
        device.address = entry.name;
        bool fromUevent = false, hasDevnum = false;
        if (!ReadIdentity(reader, DeviceKind::Usb, fields, device, fromUevent, hasDevnum)) {
            devices.pop_back();
            continue;
        }
        device.rootHub = entry.address.ports.empty();
        package.Read(entry.name, device);
        if (fields & FieldParent) device.parent = NonEmpty(UsbParent(entry.name, entry.address));
        ReadUsb(reader, fields, fromUevent, hasDevnum, entry.address, realRoot, device);
        reader.Done();
        if (fields & (FieldClass | FieldInterfaces)) {
            auto found = interfaces.find(entry.name);
            ReadUsbInterfaces(listing, fields, found != interfaces.end() ? &found->second : nullptr, failures, later,
                              device);
        }
    }
    CloseAll(later);
}

}  // namespace

bool ReadSysfsDevices(const std::string& root, DeviceKind kind, DeviceFields fields, std::vector<DeviceRecord>& devices,
                      std::string& error, std::vector<std::string>* failures, std::vector<std::string>* healthFailures)
{
    devices.clear();
    BusListing listing;
    if (!ListBus(root, kind, listing, error)) return false;
    if (!listing.dir) return true;
    // A driver's module is found through the driver.
    if (fields & FieldDriverPackage) fields |= FieldDriver;
    using BusReader = void (*)(BusListing&, unsigned, std::vector<DeviceRecord>&, std::vector<std::string>*,
                               std::vector<std::string>*);
    static const PerBus<BusReader> readers{{ReadPciBus, ReadUsbBus}};
    readers[kind](listing, fields, devices, failures, healthFailures);
    closedir(listing.dir);
    return true;
}

std::vector<ScannedIds> LinuxScanned(const PerBus<std::vector<DeviceRecord>>& devices)
{
    std::vector<ScannedIds> scanned;
    for (const BusRow& bus : BusTable) {
        // In the sorted order of the sysfs names, so a machine keeps the
        // fingerprint it has always had.
        std::vector<const DeviceRecord*> order;
        for (const DeviceRecord& device : devices[bus.kind])
            if (!device.rootHub) order.push_back(&device);
        std::sort(order.begin(), order.end(),
                  [](const DeviceRecord* a, const DeviceRecord* b) { return *a->address < *b->address; });
        for (const DeviceRecord* device : order)
            scanned.push_back({device->bus, device->vendorId, device->deviceId, device->installed});
    }
    return scanned;
}

void RecordLinuxDevices(const PerBus<std::vector<DeviceRecord>>& devices, const BusRegistries& registries,
                        ScanFingerprints& fingerprints)
{
    RecordScanned(LinuxScanned(devices), registries, fingerprints);
}

std::vector<DeviceRecord> AllDevices(PerBus<std::vector<DeviceRecord>>&& devices)
{
    std::vector<DeviceRecord> all = std::move(devices[BusTable[0].kind]);
    for (const BusRow& bus : BusTable)
        if (&bus != BusTable)
            all.insert(all.end(), std::make_move_iterator(devices[bus.kind].begin()),
                       std::make_move_iterator(devices[bus.kind].end()));
    return all;
}

PerBus<std::vector<DeviceRecord>> DevicesByBus(const std::vector<DeviceRecord>& devices)
{
    PerBus<std::vector<DeviceRecord>> byBus;
    for (const DeviceRecord& device : devices) byBus[device.bus].push_back(device);
    return byBus;
}

bool ScanLinux(const std::string& root, DeviceFields fields, int onlyBus, LinuxScan& scan,
               const std::function<bool(const std::string& error)>& onError, std::vector<std::string>* failures,
               std::vector<std::string>* healthFailures)
{
    std::string error;
    for (const BusRow& bus : BusTable) {
        if (onlyBus >= 0 && onlyBus != int(bus.kind)) continue;
        if (ReadSysfsDevices(root, bus.kind, fields, scan.devices[bus.kind], error, failures, healthFailures)) continue;
        scan.read[bus.kind] = false;
        scan.devices[bus.kind].clear();
        if (!onError(error)) return false;
    }
    return true;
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
    PerBus<std::vector<DeviceRecord>> devices;
    std::vector<std::string> failures;
    for (const BusRow& bus : BusTable)
        if (!ReadSysfsDevices(root, bus.kind, FieldIds, devices[bus.kind], error, &failures)) return false;
    if (!failures.empty()) {  // a partial scan would give another machine's fingerprints
        error = "cannot read " + failures.front();
        return false;
    }
    RecordLinuxDevices(devices, registries, fingerprints);
    return true;
}
