// Made-up sysfs trees in a fresh temporary folder, removed afterwards.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

class SysTree {
public:
    SysTree()
    {
        char pattern[] = "/tmp/halvane-sys-XXXXXX";
        root = mkdtemp(pattern);
    }
    ~SysTree() { std::system(("rm -rf '" + root + "'").c_str()); }
    SysTree(const SysTree&) = delete;
    SysTree& operator=(const SysTree&) = delete;

    void MakeFolder(const std::string& relative) { std::system(("mkdir -p '" + root + "/" + relative + "'").c_str()); }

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

    void Bind(const std::string& dir)
    {
        MakeFolder("bus/drivers/stand-in");
        symlink((root + "/bus/drivers/stand-in").c_str(), (root + "/" + dir + "/driver").c_str());
    }

    std::string root;
};
