#include "console/device_listing.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "catalogue/hex.h"
#include "catalogue/linux_tables.h"
#include "console/device_names.h"
#include "report/report_content.h"
#include "text/terminal_safe.h"

namespace {

std::string Ids(const DeviceRecord& device)
{
    return "[" + HexText(device.vendorId, 4) + ":" + HexText(device.deviceId, 4) + "]";
}

// Vendor and device as lspci -nn and lsusb show them before their IDs: the
// names the tables (or a USB device itself) give, "Device" for what none does.
std::string NamesText(const DeviceRecord& device)
{
    const DeviceNames names = LinuxNames(device);
    const std::string name = names.device.value_or("Device");
    return names.vendor ? *names.vendor + " " + name : name;
}

std::string DriverText(const std::optional<std::string>& driver)
{
    return driver.value_or("(none)");
}

std::string UsbPort(const DeviceRecord& device)
{
    const std::string& address = *device.address;
    size_t last = address.find_last_of("-.");
    return address.substr(last + 1);
}

// "8GT/s x4": what is not known is "?".
std::string LinkFigures(const std::optional<std::string>& speed, const std::optional<uint32_t>& width)
{
    return speed.value_or("?") + " x" + (width ? std::to_string(*width) : std::string("?"));
}

// "8GT/s x4 (max 16GT/s x16, port 16GT/s x16) narrowed", as lspci -vv's
// LnkSta and LnkCap on one line; the port's part only where it is known.
std::string LinkText(const DeviceRecord& device)
{
    const PciLink& link = device.health.link;
    std::string text = LinkFigures(link.speed, link.width) + " (max " + LinkFigures(link.maxSpeed, link.maxWidth);
    if (device.health.port.maxSpeed || device.health.port.maxWidth)
        text += ", port " + LinkFigures(device.health.port.maxSpeed, device.health.port.maxWidth);
    text += ")";
    if (LinkNarrowed(device.health)) text += " narrowed";
    return text;
}

// "correctable 3, non-fatal 0, fatal 0": the totals the kernel offers.
std::string AerText(const DeviceRecord& device)
{
    static const char* const names[AerKinds] = {"correctable ", "non-fatal ", "fatal "};
    std::string text;
    for (int kind = 0; kind < AerKinds; ++kind) {
        if (!device.health.aer[kind]) continue;
        if (!text.empty()) text += ", ";
        text += names[kind] + std::to_string(*device.health.aer[kind]);
    }
    return text;
}

// Detail lines of -v, without their leading tab and line end.
std::vector<std::string> VerboseLines(const DeviceRecord& device)
{
    std::vector<std::string> lines;
    // Beside the driver its device line names.
    if (device.driverVersion) lines.push_back("Driver version: " + *device.driverVersion);
    if (device.bus == DeviceKind::Pci) {
        if (HasSubsystem(device))
            lines.push_back("Subsystem: " + SubsystemText(device, true) + " [" + HexText(device.subsystem->vendorId, 4) + ":" +
                            HexText(device.subsystem->deviceId, 4) + "]");
        if (device.classCode && ((*device.classCode & 0xFF) != 0 || PciProgIfName(*device.classCode))) {
            const char* name = PciProgIfName(*device.classCode);
            lines.push_back("Programming interface: " + std::string(name ? name : "(unnamed)") + " [" +
                            HexText(*device.classCode & 0xFF, 2) + "]");
        }
        if (device.parent) lines.push_back("Upstream bridge: " + *device.parent);
        if (device.numaNode) lines.push_back("NUMA node: " + std::to_string(*device.numaNode));
        if (HasLink(device.health.link)) lines.push_back("Link: " + LinkText(device));
        if (const std::string aer = AerText(device); !aer.empty()) lines.push_back("AER errors: " + aer);
        return lines;
    }
    // The strings come from the device itself: whatever it holds is shown
    // escaped on its own line.
    if (device.manufacturer) lines.push_back("Manufacturer: " + *device.manufacturer);
    if (device.product) lines.push_back("Product: " + *device.product);
    if (device.serial) lines.push_back("Serial: " + *device.serial);
    if (device.devnum) lines.push_back("Device number: " + std::to_string(*device.devnum));
    if (device.health.usbVersion) {
        std::string line = "USB version: " + *device.health.usbVersion;
        if (BelowCapability(device.health, device.speed)) {
            line += ", below its capability";
            if (device.health.portPeer == UsbPortPeer::Peer) line += " (its port could do better: cable, connector or device)";
            else if (device.health.portPeer == UsbPortPeer::NoPeer) line += " (its port is USB 2 only)";
        }
        lines.push_back(line);
    }
    for (const UsbInterface& interface : device.interfaces) {
        const char* name = UsbClassName(interface.classCode >> 16);
        lines.push_back("Interface " + interface.name.substr(interface.name.find(':') + 1) + ": " +
                        std::string(name ? name : "Class") + " [" + HexText(interface.classCode, 6) + "], driver: " +
                        DriverText(interface.driver));
    }
    return lines;
}

// Deeper than any real bus: a chain beyond it is a made-up or hostile tree.
constexpr size_t MaxTreeDepth = 64;
constexpr size_t None = size_t(-1);

// One line of the tree: a device, or one of its leaves (a USB interface).
struct TreeNode {
    size_t device;
    size_t leaf = None;
    std::vector<size_t> children;
};

struct BusTree {
    std::vector<TreeNode> nodes;
    std::vector<size_t> parentOf;  // per node: the node whose child it is, or None
    std::vector<size_t> roots;
};

// Nodes in the devices' order; a device whose parent is not listed is a root.
BusTree BuildTree(const std::vector<DeviceRecord>& devices, const std::function<size_t(const DeviceRecord&)>& leafCount)
{
    BusTree tree;
    std::map<std::string, size_t> byAddress;
    std::vector<size_t> deviceNode(devices.size());
    for (size_t d = 0; d < devices.size(); ++d) {
        deviceNode[d] = tree.nodes.size();
        tree.nodes.push_back({d, None, {}});
        tree.parentOf.push_back(None);
        const size_t leaves = leafCount(devices[d]);
        for (size_t leaf = 0; leaf < leaves; ++leaf) {
            tree.nodes[deviceNode[d]].children.push_back(tree.nodes.size());
            tree.nodes.push_back({d, leaf, {}});
            tree.parentOf.push_back(deviceNode[d]);
        }
        byAddress.emplace(*devices[d].address, deviceNode[d]);
    }
    for (size_t d = 0; d < devices.size(); ++d) {
        const size_t node = deviceNode[d];
        auto parent = !devices[d].parent ? byAddress.end() : byAddress.find(*devices[d].parent);
        if (parent == byAddress.end() || parent->second == node) {
            tree.roots.push_back(node);
        } else {
            tree.nodes[parent->second].children.push_back(node);
            tree.parentOf[node] = parent->second;
        }
    }
    return tree;
}

// Devices in the subtree below node (node itself not counted).
size_t DevicesBelow(const BusTree& tree, size_t node)
{
    size_t count = 0;
    std::vector<size_t> pending(tree.nodes[node].children);
    while (!pending.empty()) {
        const size_t next = pending.back();
        pending.pop_back();
        if (tree.nodes[next].leaf == None) ++count;
        pending.insert(pending.end(), tree.nodes[next].children.begin(), tree.nodes[next].children.end());
    }
    return count;
}

// What no root reaches hangs in or below a cycle of parents: walking up
// from it ends in the cycle, which is drawn from where the walk met itself.
// The node each cycle is drawn from.
std::vector<size_t> CycleStarts(const BusTree& tree)
{
    std::vector<char> reached(tree.nodes.size(), 0);
    std::vector<size_t> pending(tree.roots);
    while (!pending.empty()) {
        const size_t node = pending.back();
        pending.pop_back();
        reached[node] = 1;
        pending.insert(pending.end(), tree.nodes[node].children.begin(), tree.nodes[node].children.end());
    }
    std::vector<size_t> cycleStarts;
    std::vector<size_t> walk(tree.nodes.size(), 0);  // which walk passed a node, from 1
    for (size_t node = 0, walks = 0; node < tree.nodes.size(); ++node) {
        if (reached[node] || walk[node]) continue;
        ++walks;
        size_t at = node;
        while (!walk[at]) {
            walk[at] = walks;
            at = tree.parentOf[at];
        }
        if (walk[at] == walks) cycleStarts.push_back(at);
    }
    return cycleStarts;
}

// Draws without recursion, so a chain of any length neither overflows the
// stack nor grows the output with the square of its depth. Devices whose
// parents form a cycle are reached from no root: each cycle is drawn from
// one of its devices, marked, and the link that closes it is marked too.
void DrawBus(const char* title, const std::vector<DeviceRecord>& devices,
             const std::function<std::string(const DeviceRecord&)>& text,
             const std::function<size_t(const DeviceRecord&)>& leafCount,
             const std::function<std::string(const DeviceRecord&, size_t)>& leafText, OutputSink& out)
{
    if (devices.empty()) return;
    const BusTree tree = BuildTree(devices, leafCount);
    std::vector<char> drawn(tree.nodes.size(), 0);
    std::string prefix;
    struct Frame {
        size_t node;
        size_t next;  // the next child to draw
    };
    std::vector<Frame> stack;
    auto line = [&](bool last, const std::string& body) {
        Put(out, prefix);
        Put(out, last ? "\\- " : "+- ", 3);
        PutTerminalSafe(out, body);
        Put(out, '\n');
    };
    auto draw = [&](size_t node, bool last, const char* mark) {
        drawn[node] = 1;
        const TreeNode& n = tree.nodes[node];
        line(last, (n.leaf == None ? text(devices[n.device]) : leafText(devices[n.device], n.leaf)) + mark);
        if (n.children.empty()) return;
        if (stack.size() + 1 >= MaxTreeDepth) {
            prefix += last ? "   " : "|  ";
            line(true, "(" + std::to_string(DevicesBelow(tree, node)) + " more devices below, deeper than " +
                           std::to_string(MaxTreeDepth) + " levels)");
            prefix.resize(prefix.size() - 3);
            return;
        }
        prefix += last ? "   " : "|  ";
        stack.push_back({node, 0});
    };
    auto drawFrom = [&](size_t root, bool last, const char* mark) {
        draw(root, last, mark);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const std::vector<size_t>& children = tree.nodes[frame.node].children;
            if (frame.next == children.size()) {
                stack.pop_back();
                prefix.resize(prefix.size() - 3);
                continue;
            }
            const size_t child = children[frame.next++];
            const bool lastChild = frame.next == children.size();
            if (drawn[child]) line(lastChild, "(parent cycle: back to " + *devices[tree.nodes[child].device].address + ")");
            else draw(child, lastChild, "");
        }
    };
    const std::vector<size_t> cycleStarts = CycleStarts(tree);
    Put(out, title);
    Put(out, '\n');
    const size_t starts = tree.roots.size() + cycleStarts.size();
    for (size_t i = 0; i < starts; ++i) {
        const bool root = i < tree.roots.size();
        drawFrom(root ? tree.roots[i] : cycleStarts[i - tree.roots.size()], i + 1 == starts, root ? "" : " (parent cycle)");
    }
}

}  // namespace

DeviceFields ListingFields(bool verbose)
{
    // The strings name the USB devices the tables do not know; -v shows them
    // all on lines of their own.
    DeviceFields fields = FieldIds | FieldDriver | FieldClass | FieldSubsystem | FieldRevision | FieldSpeed | FieldStrings;
    return verbose ? fields | FieldParent | FieldInterfaces | FieldHealth | FieldNuma | FieldSerial | FieldDriverPackage
                   : fields | FieldStringsIfUnnamed;
}

DeviceFields DocumentFields(DocumentFormat format)
{
    return FormatRow(format).facts;
}

DeviceFields TreeFields()
{
    return FieldIds | FieldDriver | FieldClass | FieldSpeed | FieldParent | FieldInterfaces | FieldStrings |
           FieldStringsIfUnnamed;
}

namespace {

// The names before the IDs, as NamesText has them, without a copy where the
// tables hold them.
void PutNames(OutputSink& out, const DeviceRecord& device)
{
    const char* vendor = ListedVendorText(device.bus, device.vendorId);
    const char* name = ListedDeviceText(device.bus, device.vendorId, device.deviceId);
    if ((!vendor || !name) && device.bus == DeviceKind::Usb) {  // the device may name itself
        PutTerminalSafe(out, NamesText(device));
        return;
    }
    if (vendor) {
        PutTerminalSafe(out, vendor, std::strlen(vendor));
        Put(out, ' ');
    }
    if (name) PutTerminalSafe(out, name, std::strlen(name));
    else Put(out, "Device", 6);
}

}  // namespace

// Each outside text is made terminal-safe on its own: the pieces between
// them are printable ASCII, which no UTF-8 sequence spans, so the line is
// the same as the whole line made safe at once.
void PutDeviceLine(OutputSink& out, const DeviceRecord& device)
{
    const bool pci = device.bus == DeviceKind::Pci;
    PutTerminalSafe(out, *device.address);
    Put(out, ' ');
    const char* className =
        !device.classCode ? nullptr : pci ? PciClassName(*device.classCode) : UsbClassName(*device.classCode >> 16);
    if (className) PutTerminalSafe(out, className, std::strlen(className));
    else Put(out, "Class", 5);
    Put(out, " [", 2);
    if (!device.classCode) Put(out, '?');
    else if (pci) PutHex(out, *device.classCode >> 8, 4);
    else PutHex(out, *device.classCode >> 16, 2);
    Put(out, "]: ", 3);
    PutNames(out, device);
    Put(out, " [", 2);
    PutHex(out, device.vendorId, 4);
    Put(out, ':');
    PutHex(out, device.deviceId, 4);
    Put(out, ']');
    // As lspci: a PCI revision 00 is not shown.
    if (device.revision && !(pci && *device.revision == 0)) {
        const uint32_t revision = *device.revision;
        Put(out, " (rev ", 6);
        if (pci) {
            PutHex(out, revision, 2);
        } else {
            PutHex(out, revision >> 8, 1);
            Put(out, '.');
            PutHex(out, revision & 0xFF, 2);
        }
        Put(out, ')');
    }
    if (pci) {
        if (HasSubsystem(device)) {
            Put(out, ", subsystem: ", 13);
            PutTerminalSafe(out, SubsystemText(device, false));
        }
    } else {
        Put(out, ", speed: ", 9);
        if (!device.speed) {
            Put(out, "unknown", 7);
        } else {
            PutTerminalSafe(out, *device.speed);
            Put(out, 'M');
        }
    }
    Put(out, ", driver: ", 10);
    if (!device.driver) Put(out, "(none)", 6);
    else PutTerminalSafe(out, *device.driver);
}

std::string DeviceLine(const DeviceRecord& device)
{
    OutputSink out;
    PutDeviceLine(out, device);
    return Collected(std::move(out));
}

void WriteDeviceList(OutputSink& out, const std::vector<DeviceRecord>& devices, bool verbose)
{
    for (const DeviceRecord& device : devices) {
        PutDeviceLine(out, device);
        Put(out, '\n');
        if (!verbose) continue;
        for (const std::string& line : VerboseLines(device)) {
            Put(out, '\t');
            PutTerminalSafe(out, line);
            Put(out, '\n');
        }
    }
}

std::string FormatDeviceList(const std::vector<DeviceRecord>& devices, bool verbose)
{
    OutputSink out;
    WriteDeviceList(out, devices, verbose);
    return Collected(std::move(out));
}

void WriteDeviceTree(OutputSink& out, const PerBus<std::vector<DeviceRecord>>& devices)
{
    const auto noLeaves = [](const DeviceRecord&) { return size_t(0); };
    DrawBus(BusOf(DeviceKind::Pci).shownName, devices[DeviceKind::Pci],
            [](const DeviceRecord& d) {
                return *d.address + " " + NamesText(d) + " " + Ids(d) + ", driver: " + DriverText(d.driver);
            },
            noLeaves, [](const DeviceRecord&, size_t) { return std::string(); }, out);
    DrawBus(BusOf(DeviceKind::Usb).shownName, devices[DeviceKind::Usb],
            [](const DeviceRecord& d) {
                const std::string speed = SpeedText(d);
                const std::string where = d.rootHub ? "Bus " + d.address->substr(3) : "Port " + UsbPort(d);
                return where + ": " + *d.address + " " + NamesText(d) + " " + Ids(d) + ", " +
                       (speed.empty() ? std::string("speed unknown") : speed) + ", driver: " + DriverText(d.driver);
            },
            [](const DeviceRecord& d) { return d.interfaces.size(); },
            [](const DeviceRecord& d, size_t leaf) {
                const UsbInterface& interface = d.interfaces[leaf];
                const char* name = UsbClassName(interface.classCode >> 16);
                return "If " + interface.name.substr(interface.name.find(':') + 1) + ": " +
                       std::string(name ? name : "Class") + " [" + HexText(interface.classCode >> 16, 2) +
                       "], driver: " + DriverText(interface.driver);
            },
            out);
}

std::string FormatDeviceTree(const PerBus<std::vector<DeviceRecord>>& devices)
{
    OutputSink out;
    WriteDeviceTree(out, devices);
    return Collected(std::move(out));
}
