#include "console/device_listing.h"

#include <cstdio>
#include <functional>
#include <map>

#include "catalogue/linux_tables.h"
#include "console/device_names.h"
#include "report/report_content.h"

namespace {

std::string Hex(uint32_t value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", width, value);
    return text;
}

std::string Ids(const LinuxDevice& device)
{
    return "[" + Hex(device.vendorId, 4) + ":" + Hex(device.deviceId, 4) + "]";
}

// The shown name, else the tables' fallback "ID: 0x%04x".
std::string VendorText(const LinuxDevice& device)
{
    bool own;
    return ShownVendorName(device, own).value_or(VendorName(device.bus, device.vendorId));
}

std::string DeviceText(const LinuxDevice& device)
{
    bool own;
    return ShownDeviceName(device, own).value_or(DeviceName(device.bus, device.vendorId, device.deviceId));
}

std::string DriverText(const std::string& driver)
{
    return driver.empty() ? "(none)" : driver;
}

std::string ClassPart(const LinuxDevice& device)
{
    const std::string code = ClassCode(device);
    return ClassName(device).value_or("Class") + " [" + (code.empty() ? "?" : code) + "]";
}

std::string UsbPort(const LinuxDevice& device)
{
    size_t last = device.address.find_last_of("-.");
    return device.address.substr(last + 1);
}

// Detail lines of -v, each starting with a tab.
std::string VerboseLines(const LinuxDevice& device)
{
    std::string out;
    if (device.bus == DeviceKind::Pci) {
        if (std::optional<std::string> name = SubsystemName(device))
            out += "\tSubsystem: " + *name + " [" + Hex(device.subVendorId, 4) + ":" + Hex(device.subDeviceId, 4) + "]\n";
        if (device.hasClass && ((device.classCode & 0xFF) != 0 || PciProgIfName(device.classCode))) {
            const char* name = PciProgIfName(device.classCode);
            out += "\tProgramming interface: " + std::string(name ? name : "(unnamed)") + " [" +
                   Hex(device.classCode & 0xFF, 2) + "]\n";
        }
        if (!device.parent.empty()) out += "\tUpstream bridge: " + device.parent + "\n";
        return out;
    }
    // The strings come from the device itself: whatever it holds stays on its line.
    if (!device.manufacturer.empty()) out += "\tManufacturer: " + OneLine(device.manufacturer) + "\n";
    if (!device.product.empty()) out += "\tProduct: " + OneLine(device.product) + "\n";
    if (device.devnum) out += "\tDevice number: " + std::to_string(device.devnum) + "\n";
    for (const UsbInterface& interface : device.interfaces) {
        const char* name = UsbClassName(interface.classCode >> 16);
        out += "\tInterface " + interface.name.substr(interface.name.find(':') + 1) + ": " +
               std::string(name ? name : "Class") + " [" + Hex(interface.classCode, 6) + "], driver: " +
               DriverText(interface.driver) + "\n";
    }
    return out;
}

struct TreeNode {
    std::string text;
    std::vector<size_t> children;
};

void DrawNode(const std::vector<TreeNode>& nodes, size_t index, const std::string& prefix, bool last, std::string& out)
{
    out += prefix + (last ? "\\- " : "+- ") + nodes[index].text + "\n";
    const std::string inner = prefix + (last ? "   " : "|  ");
    const std::vector<size_t>& children = nodes[index].children;
    for (size_t i = 0; i < children.size(); ++i) DrawNode(nodes, children[i], inner, i + 1 == children.size(), out);
}

// Nodes in the devices' order; a device whose parent is not listed is a root.
void DrawBus(const char* title, const std::vector<LinuxDevice>& devices,
             const std::function<std::string(const LinuxDevice&)>& text,
             const std::function<std::vector<std::string>(const LinuxDevice&)>& leaves, std::string& out)
{
    if (devices.empty()) return;
    std::vector<TreeNode> nodes;
    std::map<std::string, size_t> byAddress;
    std::vector<size_t> roots;
    for (const LinuxDevice& device : devices) {
        const size_t index = nodes.size();
        nodes.push_back({text(device), {}});
        for (const std::string& leaf : leaves(device)) {
            nodes[index].children.push_back(nodes.size());
            nodes.push_back({leaf, {}});
        }
        byAddress[device.address] = index;
    }
    size_t index = 0;
    for (const LinuxDevice& device : devices) {
        auto parent = device.parent.empty() ? byAddress.end() : byAddress.find(device.parent);
        if (parent == byAddress.end()) roots.push_back(index);
        else nodes[parent->second].children.push_back(index);
        index += 1 + leaves(device).size();
    }
    out += std::string(title) + "\n";
    for (size_t i = 0; i < roots.size(); ++i) DrawNode(nodes, roots[i], "", i + 1 == roots.size(), out);
}

}  // namespace

unsigned ListingFields(bool verbose)
{
    // The strings name the USB devices the tables do not know.
    unsigned fields = SysfsIds | SysfsDriver | SysfsClass | SysfsSubsystem | SysfsRevision | SysfsSpeed | SysfsStrings;
    if (verbose) fields |= SysfsParent | SysfsInterfaces;
    return fields;
}

unsigned TreeFields()
{
    return SysfsIds | SysfsDriver | SysfsClass | SysfsSpeed | SysfsParent | SysfsInterfaces | SysfsStrings;
}

std::string DeviceLine(const LinuxDevice& device)
{
    std::string line = device.address + " " + ClassPart(device) + ": " + VendorText(device) + " " + DeviceText(device) + " " +
                       Ids(device);
    // As lspci: a PCI revision 00 is not shown.
    const std::string revision = RevisionText(device);
    if (!revision.empty() && !(device.bus == DeviceKind::Pci && device.revision == 0)) line += " (rev " + revision + ")";
    if (device.bus == DeviceKind::Pci) {
        if (std::optional<std::string> subsystem = SubsystemName(device)) line += ", subsystem: " + *subsystem;
    } else {
        const std::string speed = SpeedText(device);
        line += ", speed: " + (speed.empty() ? std::string("unknown") : speed);
    }
    return line + ", driver: " + DriverText(device.driver);
}

std::string FormatDeviceList(const std::vector<LinuxDevice>& devices, bool verbose)
{
    std::string out;
    for (const LinuxDevice& device : devices) {
        out += DeviceLine(device) + "\n";
        if (verbose) out += VerboseLines(device);
    }
    return out;
}

std::string FormatDeviceTree(const std::vector<LinuxDevice>& pci, const std::vector<LinuxDevice>& usb)
{
    std::string out;
    DrawBus("PCI", pci,
            [](const LinuxDevice& d) {
                return d.address + " " + VendorText(d) + " " + DeviceText(d) + " " + Ids(d) + ", driver: " + DriverText(d.driver);
            },
            [](const LinuxDevice&) { return std::vector<std::string>(); }, out);
    DrawBus("USB", usb,
            [](const LinuxDevice& d) {
                const std::string speed = SpeedText(d);
                const std::string where = d.rootHub ? "Bus " + d.address.substr(3) : "Port " + UsbPort(d);
                return where + ": " + d.address + " " + VendorText(d) + " " + DeviceText(d) + " " + Ids(d) + ", " +
                       (speed.empty() ? std::string("speed unknown") : speed) + ", driver: " + DriverText(d.driver);
            },
            [](const LinuxDevice& d) {
                std::vector<std::string> leaves;
                for (const UsbInterface& interface : d.interfaces) {
                    const char* name = UsbClassName(interface.classCode >> 16);
                    leaves.push_back("If " + interface.name.substr(interface.name.find(':') + 1) + ": " +
                                     std::string(name ? name : "Class") + " [" + Hex(interface.classCode >> 16, 2) +
                                     "], driver: " + DriverText(interface.driver));
                }
                return leaves;
            },
            out);
    return out;
}
