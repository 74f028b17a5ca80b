#include "console/device_filter.h"

#include <cstdlib>

#include "catalogue/hex.h"

namespace {

// A hex field: empty or "*" is any (-1); otherwise 1 to 8 hex digits up to max.
bool HexField(const std::string& text, unsigned long max, long& value)
{
    if (text.empty() || text == "*") {
        value = -1;
        return true;
    }
    const HexDigits hex = ReadHex(text.data(), text.size(), false);
    if (text.size() > 8 || hex.digits != text.size() || hex.value > max) return false;
    value = long(hex.value);
    return true;
}

// The hexadecimal number in address[from, to), to the end when to lies
// before from: a part of a sysfs address.
long AddressPart(const std::string& address, size_t from, size_t to)
{
    if (to < from) to = address.size();
    return long(ReadHex(address.data() + from, to - from, false).value);
}

bool DecimalField(const std::string& text, long& value)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::atol(text.c_str());
    return true;
}

}  // namespace

bool ParseIdFilter(const std::string& text, DeviceFilter& filter, std::string& error)
{
    size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos ||
        !HexField(text.substr(0, colon), 0xFFFF, filter.vendorId) ||
        !HexField(text.substr(colon + 1), 0xFFFF, filter.deviceId)) {
        error = "-d wants [VENDOR]:[DEVICE] in hexadecimal, not '" + text + "'";
        return false;
    }
    return true;
}

bool ParseSlotFilter(const std::string& text, DeviceFilter& filter, std::string& error)
{
    const std::string bad = "-s wants a PCI address [[[DOMAIN]:]BUS]:][SLOT][.[FUNC]] or a USB path BUS-PORT[.PORT...], not '" +
                            text + "'";
    filter.pciSlot = filter.usbSlot = false;
    if (text.find('-') != std::string::npos || text.compare(0, 3, "usb") == 0) {
        // USB: "usb2", "2-", "2-1.4"
        filter.usbSlot = true;
        filter.usbPath.clear();
        if (text.compare(0, 3, "usb") == 0) {
            if (!DecimalField(text.substr(3), filter.usbBus)) return error = bad, false;
            return true;
        }
        size_t dash = text.find('-');
        if (!DecimalField(text.substr(0, dash), filter.usbBus)) return error = bad, false;
        const std::string ports = text.substr(dash + 1);
        if (ports.empty()) return true;
        size_t from = 0;
        while (true) {
            size_t dot = ports.find('.', from);
            long port;
            if (!DecimalField(ports.substr(from, dot == std::string::npos ? std::string::npos : dot - from), port))
                return error = bad, false;
            if (dot == std::string::npos) break;
            from = dot + 1;
        }
        filter.usbPath = text;
        return true;
    }
    // PCI, as lspci reads it: the last ':' ends DOMAIN:BUS or BUS, '.' starts FUNC.
    filter.pciSlot = true;
    filter.domain = filter.pciBus = filter.slot = filter.function = -1;
    std::string rest = text;
    size_t colon = rest.rfind(':');
    if (colon != std::string::npos) {
        std::string head = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
        size_t first = head.find(':');
        if (first != std::string::npos) {
            if (!HexField(head.substr(0, first), 0x7FFFFFFF, filter.domain)) return error = bad, false;
            head = head.substr(first + 1);
        }
        if (head.find(':') != std::string::npos || !HexField(head, 0xFF, filter.pciBus)) return error = bad, false;
    }
    size_t dot = rest.find('.');
    if (dot != std::string::npos) {
        if (!HexField(rest.substr(dot + 1), 7, filter.function)) return error = bad, false;
        rest = rest.substr(0, dot);
    }
    if (!HexField(rest, 0x1F, filter.slot)) return error = bad, false;
    return true;
}

bool ParseBusFilter(const std::string& text, DeviceFilter& filter, std::string& error)
{
    for (const BusRow& bus : BusTable)
        if (text == bus.label) return filter.bus = int(bus.kind), true;
    return error = "--bus wants pci or usb, not '" + text + "'", false;
}

bool MatchesFilter(const DeviceFilter& filter, const DeviceRecord& device)
{
    if (filter.bus >= 0 && int(device.bus) != filter.bus) return false;
    if (filter.vendorId >= 0 && long(device.vendorId) != filter.vendorId) return false;
    if (filter.deviceId >= 0 && long(device.deviceId) != filter.deviceId) return false;
    if (filter.pciSlot) {
        if (device.bus != DeviceKind::Pci) return false;
        // "dddd:bb:ss.f"; the domain may have more digits.
        const std::string& a = *device.address;
        size_t dot = a.rfind('.'), colon = a.rfind(':'), first = a.find(':');
        if (dot == std::string::npos || colon == std::string::npos || first == colon) return false;
        const long domain = AddressPart(a, 0, first);
        const long bus = AddressPart(a, first + 1, colon);
        const long slot = AddressPart(a, colon + 1, dot);
        const long function = AddressPart(a, dot + 1, a.size());
        if ((filter.domain >= 0 && domain != filter.domain) || (filter.pciBus >= 0 && bus != filter.pciBus) ||
            (filter.slot >= 0 && slot != filter.slot) || (filter.function >= 0 && function != filter.function))
            return false;
    }
    if (filter.usbSlot) {
        if (device.bus != DeviceKind::Usb) return false;
        const std::string& a = *device.address;
        long bus = a.compare(0, 3, "usb") == 0 ? std::atol(a.c_str() + 3) : std::atol(a.c_str());
        if (bus != filter.usbBus) return false;
        if (!filter.usbPath.empty() && a != filter.usbPath && a.compare(0, filter.usbPath.size() + 1, filter.usbPath + ".") != 0)
            return false;
    }
    return true;
}
