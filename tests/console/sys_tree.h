// Made-up sysfs trees in a fresh temporary folder, removed afterwards.
#pragma once
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "discovery/device_record.h"

// Every field of the listing's kind (health, NUMA node and serial apart).
constexpr DeviceFields ListedFields = FieldDriver | FieldClass | FieldSubsystem | FieldRevision | FieldSpeed |
                                      FieldStrings | FieldParent | FieldInterfaces;

class SysTree {
public:
    // In base, a folder of that name; a tree of 100,000 devices is made in
    // memory (/dev/shm) in a second rather than on disk in a minute.
    explicit SysTree(const std::string& base = "/tmp")
    {
        std::string pattern = base + "/halvane-sys-XXXXXX";
        root = mkdtemp(&pattern[0]);
    }
    // HALVANE_KEEP_TREES names a folder that keeps a copy of every tree made,
    // so that bench/side_by_side.sh can run two builds over the same trees.
    ~SysTree()
    {
        // The trees of 10,000 devices and more, made in memory, are left out.
        const char* keep = std::getenv("HALVANE_KEEP_TREES");
        if (keep && root.compare(0, 9, "/dev/shm/") != 0)
            Run("cp -a '" + root + "' '" + keep + "/' 2>/dev/null");
        Run("rm -rf '" + root + "'");
    }
    SysTree(const SysTree&) = delete;
    SysTree& operator=(const SysTree&) = delete;

    void MakeFolder(const std::string& relative) { Run("mkdir -p '" + root + "/" + relative + "'"); }

    void Write(const std::string& relative, const std::string& bytes)
    {
        std::ofstream(root + "/" + relative, std::ios::binary) << bytes;
    }

    // A PCI function as the kernel shows it; bound adds the driver link.
    void Pci(const std::string& name, const char* vendor, const char* device, bool bound = true,
             const char* subVendor = "0x1af4", const char* subDevice = "0x1100", const char* revision = "0x02")
    {
        const std::string dir = "bus/pci/devices/" + name;
        MakeFolder(dir);
        Write(dir + "/vendor", std::string(vendor) + "\n");
        Write(dir + "/device", std::string(device) + "\n");
        Write(dir + "/subsystem_vendor", std::string(subVendor) + "\n");
        Write(dir + "/subsystem_device", std::string(subDevice) + "\n");
        Write(dir + "/revision", std::string(revision) + "\n");
        if (bound) Bind(dir);
    }

    void Usb(const std::string& name, const char* vendor, const char* product, const char* release = "0100",
             bool bound = true)
    {
        const std::string dir = "bus/usb/devices/" + name;
        MakeFolder(dir);
        Write(dir + "/idVendor", std::string(vendor) + "\n");
        Write(dir + "/idProduct", std::string(product) + "\n");
        Write(dir + "/bcdDevice", std::string(release) + "\n");
        if (bound) Bind(dir);
    }

    void Bind(const std::string& dir, const std::string& driver = "stand-in")
    {
        MakeFolder("bus/drivers/" + driver);
        Check(symlink((root + "/bus/drivers/" + driver).c_str(), (root + "/" + dir + "/driver").c_str()));
    }

    // A PCI function whose real folder lies under devices/ at path (as
    // "pci0000:00/0000:00:1c.0/0000:02:00.0"), listed through a symlink as
    // the kernel does, so its upstream bridge can be read. Returns its folder.
    std::string PciAt(const std::string& path, const char* vendor, const char* device, const char* cls,
                      const char* driver = nullptr)
    {
        const std::string name = path.substr(path.rfind('/') + 1);
        const std::string dir = "devices/" + path;
        MakeFolder(dir);
        MakeFolder("bus/pci/devices");
        Check(symlink(("../../../" + dir).c_str(), (root + "/bus/pci/devices/" + name).c_str()));
        Write(dir + "/vendor", std::string(vendor) + "\n");
        Write(dir + "/device", std::string(device) + "\n");
        Write(dir + "/class", std::string(cls) + "\n");
        if (driver) Bind(dir, driver);
        return dir;
    }

    // A USB device with class, speed and, for class 00, its interfaces
    // ("03:usbhid" each: class and driver, "08:" without driver).
    std::string UsbDevice(const std::string& name, const char* vendor, const char* product, const char* cls,
                          const char* speed, const char* driver, const std::vector<std::string>& interfaces = {})
    {
        Usb(name, vendor, product, "0100", false);
        const std::string dir = "bus/usb/devices/" + name;
        Write(dir + "/bDeviceClass", std::string(cls) + "\n");
        Write(dir + "/bDeviceSubClass", "00\n");
        Write(dir + "/bDeviceProtocol", "00\n");
        Write(dir + "/speed", std::string(speed) + "\n");
        if (driver) Bind(dir, driver);
        for (size_t i = 0; i < interfaces.size(); ++i) {
            // The kernel names a root hub's interfaces after port 0: usb1 has 1-0:1.0.
            const std::string owner = name.compare(0, 3, "usb") == 0 ? name.substr(3) + "-0" : name;
            const std::string interface = "bus/usb/devices/" + owner + ":1." + std::to_string(i);
            MakeFolder(interface);
            const std::string& wanted = interfaces[i];
            Write(interface + "/bInterfaceClass", wanted.substr(0, 2) + "\n");
            Write(interface + "/bInterfaceSubClass", "01\n");
            Write(interface + "/bInterfaceProtocol", "02\n");
            if (wanted.size() > 3) Bind(interface, wanted.substr(3));
        }
        return dir;
    }

    // A socket node in place of a file (removed first): opening it fails
    // with ENXIO, for root too, as a file the kernel fails to read would.
    // False when it could not be made (a path too long for a socket).
    bool Unreadable(const std::string& relative)
    {
        const std::string path = root + "/" + relative;
        unlink(path.c_str());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) return false;
        path.copy(address.sun_path, path.size());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const bool made = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) close(fd);
        return made;
    }

    std::string root;

private:
    // A tree that could not be made shows in the test's own checks.
    static void Run(const std::string& command) { Check(std::system(command.c_str())); }
    static void Check(int) {}
};
