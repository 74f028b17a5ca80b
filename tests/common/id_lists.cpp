#include "tests/common/id_lists.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#ifdef _WIN32
#include "text/cp1252.h"
#endif

namespace {

bool ReadId(const std::string& line, size_t at, uint32_t& id)
{
    if (line.size() < at + 6 || line.compare(at + 4, 2, "  ") != 0) return false;
    id = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = line[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        id = id * 16 + uint32_t(digit);
    }
    return true;
}

// "#  KEY:  value  " sets value (the first time; blanks around it dropped).
void HeaderValue(const std::string& line, const std::string& key, std::string& value)
{
    const size_t at = line.find_first_not_of(" \t", 1);
    if (value != "unknown" || at == std::string::npos || line.compare(at, key.size(), key) != 0) return;
    const size_t start = line.find_first_not_of(" \t", at + key.size());
    if (start != std::string::npos) value = line.substr(start, line.find_last_not_of(" \t") + 1 - start);
}

std::string InBuildEncoding(const std::string& utf8)
{
#ifdef _WIN32
    return Utf8ToCp1252(utf8, nullptr);
#else
    return utf8;
#endif
}

ListedIds ReadList(const std::string& path)
{
    ListedIds list;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read the ID list " << path;
        return list;
    }
    std::string line;
    bool header = true;  // comments above the first row
    while (std::getline(in, line)) {
        if (header && !line.empty() && line[0] == '#') {
            HeaderValue(line, "Version:", list.version);
            HeaderValue(line, "Date:", list.date);
        }
        if (line.empty() || line[0] == '#') continue;
        header = false;
        uint32_t id = 0;
        if (line[0] == '\t') {
            if (line.size() > 1 && line[1] != '\t' && ReadId(line, 1, id) && !list.vendors.empty())
                list.devices.push_back({list.vendors.back().vendorId, id, InBuildEncoding(line.substr(7))});
            continue;
        }
        if (!ReadId(line, 0, id)) break;  // the sections after the vendors
        list.vendors.push_back({id, 0, InBuildEncoding(line.substr(6))});
    }
    return list;
}

std::string Fallback(uint32_t id)
{
    char text[32];
    std::snprintf(text, sizeof text, "ID: 0x%04x", id);
    return text;
}

}  // namespace

const ListedIds& Listed(DeviceKind kind)
{
    static const ListedIds pci = ReadList(HALVANE_TEST_ID_LISTS "/pci.ids");
    static const ListedIds usb = ReadList(HALVANE_TEST_ID_LISTS "/usb.ids");
    static const ListedIds none;
    return kind == DeviceKind::Pci ? pci : kind == DeviceKind::Usb ? usb : none;
}

std::optional<std::string> ListedVendorName(DeviceKind kind, uint32_t vendorId)
{
    for (const ListedRow& row : Listed(kind).vendors)
        if (row.vendorId == vendorId) return row.name;
    return std::nullopt;
}

std::optional<std::string> ListedDeviceName(DeviceKind kind, uint32_t vendorId, uint32_t deviceId)
{
    for (const ListedRow& row : Listed(kind).devices)
        if (row.vendorId == vendorId && row.deviceId == deviceId) return row.name;
    return std::nullopt;
}

std::string ExpectedVendorName(DeviceKind kind, uint32_t vendorId)
{
    return ListedVendorName(kind, vendorId).value_or(Fallback(vendorId));
}

std::string ExpectedDeviceName(DeviceKind kind, uint32_t vendorId, uint32_t deviceId)
{
    return ListedDeviceName(kind, vendorId, deviceId).value_or(Fallback(deviceId));
}

std::string FillListedIds(const std::string& text)
{
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t open = text.find('{', at);
        const size_t close = open == std::string::npos ? open : text.find('}', open);
        if (close == std::string::npos) break;
        const std::string token = text.substr(open + 1, close - open - 1);
        const DeviceKind kind = token.compare(0, 4, "pci:") == 0 ? DeviceKind::Pci : DeviceKind::Usb;
        const std::string rest = token.size() > 4 ? token.substr(4) : std::string();
        if (token.compare(0, 4, "pci:") != 0 && token.compare(0, 4, "usb:") != 0) {
            out += text.substr(at, open + 1 - at);  // a brace of the text's own
            at = open + 1;
            continue;
        }
        std::string filled;
        uint32_t vendorId = 0, deviceId = 0;
        if (rest == "vendors") {
            filled = std::to_string(Listed(kind).vendors.size());
        } else if (rest == "devices") {
            filled = std::to_string(Listed(kind).devices.size());
        } else if (rest == "version") {
            filled = Listed(kind).version;
        } else if (rest == "date") {
            filled = Listed(kind).date;
        } else if (rest.size() == 9 && rest[4] == ':' && ReadId(rest.substr(0, 4) + "  ", 0, vendorId) &&
                   ReadId(rest.substr(5) + "  ", 0, deviceId)) {
            filled = ExpectedDeviceName(kind, vendorId, deviceId);
        } else if (rest.size() == 4 && ReadId(rest + "  ", 0, vendorId)) {
            filled = ExpectedVendorName(kind, vendorId);
        } else {
            ADD_FAILURE() << "unknown stand-in {" << token << "}";
        }
        out += text.substr(at, open - at) + filled;
        at = close + 1;
    }
    return out + text.substr(at);
}
