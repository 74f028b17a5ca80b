#include "discovery/windows_ids.h"

#include <cstdio>

namespace {

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Exactly `count` hexadecimal digits (count at most 8), so nothing can
// overflow.
std::optional<uint32_t> Hex(std::string_view digits, size_t count)
{
    if (digits.size() != count || count == 0 || count > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        value = value << 4 | uint32_t(digit);
    }
    return value;
}

// Decimal digits, at most `maxDigits` of them (at most 9, within 32 bits).
std::optional<uint32_t> Decimal(std::string_view digits, size_t maxDigits)
{
    if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + uint32_t(c - '0');
    }
    return value;
}

bool Separator(char c)
{
    return c == '&' || c == '\\';
}

// The parts of an ID are separated by '\' and '&'. The text of the part that
// starts with tag (without regard to case), after the tag; nothing when no
// part does.
std::optional<std::string_view> Part(std::string_view id, std::string_view tag)
{
    size_t start = 0;
    while (start <= id.size()) {
        size_t end = start;
        while (end < id.size() && !Separator(id[end])) ++end;
        const std::string_view part = id.substr(start, end - start);
        if (part.size() >= tag.size() && SameText(part.substr(0, tag.size()), tag)) return part.substr(tag.size());
        start = end + 1;
    }
    return std::nullopt;
}

// The part right after `from` (a part's text inside id), when they are
// joined by '&' and it starts with tag: the text after the tag.
std::optional<std::string_view> NextPart(std::string_view id, std::string_view from, std::string_view tag)
{
    const size_t start = size_t(from.data() + from.size() - id.data()) + 1;
    if (start > id.size() || id[start - 1] != '&') return std::nullopt;
    size_t end = start;
    while (end < id.size() && !Separator(id[end])) ++end;
    const std::string_view part = id.substr(start, end - start);
    if (part.size() < tag.size() || !SameText(part.substr(0, tag.size()), tag)) return std::nullopt;
    return part.substr(tag.size());
}

}  // namespace

std::vector<std::string_view> SplitMultiString(const char* data, size_t size, size_t maxStrings)
{
    std::vector<std::string_view> strings;
    if (!data) return strings;
    size_t start = 0;
    while (start < size && strings.size() < maxStrings) {
        size_t end = start;
        while (end < size && data[end] != '\0') ++end;
        if (end == start) break;  // the empty string ends the list
        strings.emplace_back(data + start, end - start);
        start = end + 1;
    }
    return strings;
}

std::optional<uint32_t> PciClassFromId(std::string_view id)
{
    const auto digits = Part(id, "CC_");
    if (!digits) return std::nullopt;
    if (const auto four = Hex(*digits, 4)) return *four << 8;
    return Hex(*digits, 6);
}

std::optional<uint32_t> UsbClassFromId(std::string_view id)
{
    // A device's own class is "DevClass_"; an interface's, and a device's
    // whose one interface Windows lists it by, "Class_".
    auto classPart = Part(id, "DevClass_");
    if (!classPart) classPart = Part(id, "Class_");
    if (!classPart) return std::nullopt;
    const auto usbClass = Hex(*classPart, 2);
    if (!usbClass) return std::nullopt;
    uint32_t value = *usbClass << 16;
    if (const auto subPart = NextPart(id, *classPart, "SubClass_")) {
        const auto sub = Hex(*subPart, 2);
        if (!sub) return std::nullopt;
        value |= *sub << 8;
        if (const auto protPart = NextPart(id, *subPart, "Prot_")) {
            const auto prot = Hex(*protPart, 2);
            if (!prot) return std::nullopt;
            value |= *prot;
        }
    }
    return value;
}

std::optional<SubsystemIds> SubsystemFromId(std::string_view id)
{
    const auto digits = Part(id, "SUBSYS_");
    if (!digits) return std::nullopt;
    const auto value = Hex(*digits, 8);
    if (!value) return std::nullopt;
    return SubsystemIds{*value & 0xFFFF, *value >> 16};
}

std::optional<uint32_t> RevisionFromId(DeviceKind kind, std::string_view id)
{
    const auto digits = Part(id, "REV_");
    if (!digits) return std::nullopt;
    return Hex(*digits, kind == DeviceKind::Usb ? 4 : 2);
}

bool IsUsbInterfaceId(std::string_view id)
{
    const auto digits = Part(id, "MI_");
    return digits && Hex(*digits, 2);
}

std::optional<RootHubId> RootHubFromId(std::string_view id)
{
    const size_t slash = id.find('\\');
    if (slash == std::string_view::npos || !SameText(id.substr(0, slash), "USB")) return std::nullopt;
    const std::string_view rest = id.substr(slash + 1);
    const size_t amp = rest.find('&');
    const std::string_view hub = rest.substr(0, amp);
    if (!SameText(hub, "ROOT_HUB") && !SameText(hub, "ROOT_HUB20") && !SameText(hub, "ROOT_HUB30")) return std::nullopt;
    const auto vendor = Part(rest, "VID");
    const auto device = Part(rest, "PID");
    if (!vendor || !device) return std::nullopt;
    const auto vendorId = Hex(*vendor, 4), deviceId = Hex(*device, 4);
    if (!vendorId || !deviceId) return std::nullopt;
    RootHubId result{*vendorId, *deviceId, std::nullopt};
    if (const auto revision = Part(rest, "REV")) result.revision = Hex(*revision, 4);
    return result;
}

std::optional<uint32_t> PciSegmentFromLocationInfo(std::string_view text)
{
    static constexpr std::string_view word = "segment ";
    if (text.size() > 256) return std::nullopt;
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        if (!SameText(text.substr(i, word.size()), word)) continue;
        size_t end = i + word.size();
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        const auto segment = Decimal(text.substr(i + word.size(), end - i - word.size()), 5);
        return segment && *segment <= 0xFFFF ? segment : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> PciAddress(uint32_t segment, uint32_t bus, uint32_t address)
{
    const uint32_t device = address >> 16, function = address & 0xFFFF;
    if (segment > 0xFFFF || bus > 0xFF || device > 31 || function > 7) return std::nullopt;
    char text[16];
    snprintf(text, sizeof text, "%04x:%02x:%02x.%x", unsigned(segment), unsigned(bus), unsigned(device),
             unsigned(function));
    return std::string(text);
}

std::optional<UsbLocation> ParseUsbLocationPath(std::string_view path)
{
    // Seven tiers at most below the root: a port number per tier.
    constexpr size_t MaxPorts = 7;
    if (path.size() > 512) return std::nullopt;
    static constexpr std::string_view rootTag = "#USBROOT(";
    size_t root = std::string_view::npos;
    for (size_t i = 0; i + rootTag.size() <= path.size(); ++i)
        if (SameText(path.substr(i, rootTag.size()), rootTag)) {
            root = i;
            break;
        }
    if (root == std::string_view::npos || root == 0) return std::nullopt;
    UsbLocation location;
    location.controller = std::string(path.substr(0, root));
    // The parts after the controller: "USBROOT(n)", then "USB(p)" for each
    // port, separated by '#'.
    std::string_view rest = path.substr(root + 1);
    bool first = true;
    while (!rest.empty()) {
        const size_t hash = rest.find('#');
        const std::string_view part = rest.substr(0, hash);
        const std::string_view tag = first ? "USBROOT(" : "USB(";
        if (part.size() <= tag.size() || !SameText(part.substr(0, tag.size()), tag) || part.back() != ')')
            return std::nullopt;
        const auto number = Decimal(part.substr(tag.size(), part.size() - tag.size() - 1), 3);
        if (!number) return std::nullopt;
        if (first) location.root = *number;
        else if (*number == 0 || *number > 255 || location.ports.size() == MaxPorts) return std::nullopt;
        else location.ports.push_back(*number);
        first = false;
        if (hash == std::string_view::npos) break;
        rest = rest.substr(hash + 1);
        if (rest.empty()) return std::nullopt;
    }
    return location;
}

std::string UsbPortPath(std::string_view controller, const UsbLocation& location)
{
    const std::string root = location.root ? std::to_string(location.root) : std::string();
    if (location.ports.empty()) return "usb" + root + "@" + std::string(controller);
    std::string path(controller);
    if (!root.empty()) path += "/" + root;
    for (size_t i = 0; i < location.ports.size(); ++i) {
        path += i == 0 ? '-' : '.';
        path += std::to_string(location.ports[i]);
    }
    return path;
}

std::optional<std::string> SerialFromInstanceId(std::string_view instanceId)
{
    const size_t slash = instanceId.rfind('\\');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view last = instanceId.substr(slash + 1);
    if (last.empty() || last.size() > 126 || last.find('&') != std::string_view::npos) return std::nullopt;
    for (char c : last)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    return std::string(last);
}

std::optional<std::string> IsoDateFromFileTime(uint64_t ticks)
{
    // Days from 1601-01-01 to 1970-01-01; the civil date from days since
    // 1970 by Howard Hinnant's algorithm.
    constexpr uint64_t TicksPerDay = 864000000000ull;
    const int64_t days = int64_t(ticks / TicksPerDay) - 134774;
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    if (year > 9999) return std::nullopt;
    char text[16];
    snprintf(text, sizeof text, "%04d-%02d-%02d", int(year), int(month), int(day));
    return std::string(text);
}
