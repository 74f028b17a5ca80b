#include "discovery/linux/sysfs_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "discovery/hardware_id.h"

namespace {

// sysfs attributes of interest are a few bytes; anything longer is not one.
constexpr size_t AttributeLimit = 64;

// Reads a small attribute file such as "0x8086\n" or "8086\n": optional 0x,
// hexadecimal digits, optional trailing white space. False for a missing,
// empty, oversized or malformed file, or a value above maxValue.
bool ReadHexAttribute(const std::string& path, unsigned long maxValue, unsigned& value)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    char text[AttributeLimit + 1];
    size_t size = 0;
    while (size < sizeof text) {
        ssize_t got = read(fd, text + size, sizeof text - size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        size += size_t(got);
    }
    close(fd);
    if (size == 0 || size > AttributeLimit) return false;
    while (size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r' || text[size - 1] == ' ' || text[size - 1] == '\t'))
        --size;
    size_t at = 0;
    if (size >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) at = 2;
    if (at == size || size - at > 8) return false;
    unsigned long result = 0;
    for (; at < size; ++at) {
        char c = text[at];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        result = result * 16 + unsigned(digit);
    }
    if (result > maxValue) return false;
    value = unsigned(result);
    return true;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The entry's vendor and device identifiers (USB: vendor and product).
// Subsystem, revision and release never reach the identifiers, so they are
// not read here.
void ReadIds(const std::string& dir, DeviceKind kind, SysfsDevice& device)
{
    const bool pci = kind == DeviceKind::Pci;
    unsigned vendor = 0, product = 0;
    device.readable = ReadHexAttribute(dir + (pci ? "/vendor" : "/idVendor"), 0xFFFF, vendor) &&
                      ReadHexAttribute(dir + (pci ? "/device" : "/idProduct"), 0xFFFF, product);
    device.vendorId = device.readable ? vendor : 0;
    device.deviceId = device.readable ? product : 0;
}

bool IsUsbDeviceEntry(const std::string& name)
{
    if (name.find(':') != std::string::npos) return false;  // an interface
    if (name.compare(0, 3, "usb") == 0) return false;        // a root hub
    return true;
}

}  // namespace

bool ListSysfsDevices(const std::string& root, DeviceKind kind, std::vector<SysfsDevice>& devices, std::string& error)
{
    devices.clear();
    const bool pci = kind == DeviceKind::Pci;
    const std::string folder = root + (pci ? "/bus/pci/devices" : "/bus/usb/devices");
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        if (errno == ENOENT) return true;  // no such bus on this machine
        error = folder + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!pci && !IsUsbDeviceEntry(name)) continue;
        names.push_back(name);
    }
    closedir(dir);
    // Sorted, so an unchanged machine keeps its fingerprint whatever order
    // the kernel lists its entries in.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        SysfsDevice device{name, false, 0, 0, Exists(path + "/driver")};
        ReadIds(path, kind, device);
        devices.push_back(device);
    }
    return true;
}

bool ScanSysfs(const std::string& root, DeviceRegistry& pci, DeviceRegistry& usb,
               ScanFingerprints& fingerprints, std::string& error)
{
    fingerprints = ScanFingerprints{};
    pci.Clear();
    usb.Clear();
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
    const DeviceKind kinds[] = {DeviceKind::Pci, DeviceKind::Usb};
    for (DeviceKind kind : kinds) {
        DeviceRegistry& registry = kind == DeviceKind::Pci ? pci : usb;
        std::vector<SysfsDevice> devices;
        if (!ListSysfsDevices(root, kind, devices, error)) return false;
        for (const SysfsDevice& device : devices)
            if (device.readable)
                RecordIds(kind, device.vendorId, device.deviceId, device.installed, registry, fingerprints);
    }
    ComputeFingerprints(fingerprints);
    return true;
}
