// Turns the public PCI and USB ID lists into the constant C++ tables that the
// program carries. Runs on the build host.
//
// usage: idtables_gen [--names utf-8|cp1252] PCI_IDS USB_IDS OUT.cpp
//
// Names are written as the lists hold them, in UTF-8, or for the Windows
// builds in code page 1252, the code page their 8-bit calls draw and save
// in: a character the code page lacks becomes '?', and each name that lost
// one is listed on standard output.
//
// Only vendor lines ("hhhh  name") and device lines ("\thhhh  name") give rows.
// Deeper lines and comments give none, and the vendor list ends only at a
// section header of the list's own forms ("C 00  name", in usb.ids also the
// other tags such as "HID 21  name"); everything from there on is skipped.
// Anything else, and a list that breaks the table properties (order,
// duplicates, a device without its vendor, an empty, blank or control-character
// name, bad hex), is refused with its file and line, and nothing is written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "text/cp1252.h"

namespace {

struct Vendor { unsigned id; std::string name; };
struct Device { unsigned vendorId; unsigned id; std::string name; };
struct IdList { std::vector<Vendor> vendors; std::vector<Device> devices; };

// The tags that open the sections after the vendor list, per list.
const char* const PciSectionTags[] = {"C", nullptr};
const char* const UsbSectionTags[] = {"C", "AT", "HID", "R", "BIAS", "PHY", "HUT", "L", "HCC", "VT", nullptr};

// line 0: the file as a whole.
[[noreturn]] void Fail(const std::string& file, size_t line, const std::string& what)
{
    if (line == 0)
        std::fprintf(stderr, "%s: %s\n", file.c_str(), what.c_str());
    else
        std::fprintf(stderr, "%s:%zu: %s\n", file.c_str(), line, what.c_str());
    std::exit(1);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Null when the name is fit for a table, else why not.
const char* NameFault(const std::string& name)
{
    if (name.empty()) return "empty name";
    bool blank = true;
    for (unsigned char c : name) {
        if (c == 0) return "NUL byte in name";
        if (c < 0x20 || c == 0x7F) return "control character in name";
        if (c != ' ') blank = false;
    }
    return blank ? "name of only blanks" : nullptr;
}

// Reads "hhhh  name" starting at text[at]; fails with a message naming the line
// and, through `expected`, what a line there must be.
void ParseEntry(const std::string& text, size_t at, const std::string& file, size_t line, const char* expected,
                unsigned& id, std::string& name)
{
    id = 0;
    for (size_t i = 0; i < 4; ++i) {
        int v = at + i < text.size() ? HexValue(text[at + i]) : -1;
        if (v < 0) Fail(file, line, std::string("bad hex identifier: expected ") + expected);
        id = id * 16 + unsigned(v);
    }
    if (text.compare(at + 4, 2, "  ") != 0)
        Fail(file, line, std::string("expected two blanks after the identifier: expected ") + expected);
    name = text.substr(at + 6);
    if (const char* fault = NameFault(name)) Fail(file, line, fault);
}

// "TAG h...h  name" with one of the list's tags: the start of the sections
// that follow the vendor list.
bool IsSectionHeader(const std::string& text, const char* const* tags)
{
    for (; *tags; ++tags) {
        size_t n = std::strlen(*tags);
        if (text.compare(0, n, *tags) != 0 || text.size() <= n || text[n] != ' ') continue;
        size_t i = n + 1;
        while (i < text.size() && HexValue(text[i]) >= 0) ++i;
        if (i > n + 1 && text.compare(i, 2, "  ") == 0) return true;
    }
    return false;
}

// Only a regular file is read or replaced: a device or a FIFO could hang the
// build or feed it without end. Null when `path` is fit, else why not.
const char* PathFault(const std::string& path, bool mayBeAbsent)
{
    std::error_code error;
    std::filesystem::file_type type = std::filesystem::status(path, error).type();
    if (type == std::filesystem::file_type::not_found) return mayBeAbsent ? nullptr : "no such file";
    return type == std::filesystem::file_type::regular ? nullptr : "not a regular file";
}

IdList ReadList(const std::string& file, const char* const* sectionTags)
{
    if (const char* fault = PathFault(file, false)) Fail(file, 0, fault);
    std::ifstream in(file, std::ios::binary);
    if (!in) Fail(file, 0, "cannot open");
    IdList list;
    std::string text;
    size_t line = 0;
    bool haveDevice = false;  // of the current vendor
    while (std::getline(in, text)) {
        ++line;
        if (!text.empty() && text.back() == '\r') Fail(file, line, "carriage return in line");
        if (text.empty() || text[0] == '#') continue;
        if (text[0] == '\t') {
            if (text.size() > 1 && text[1] == '\t') {  // third level: no row
                if (!haveDevice) Fail(file, line, "subsystem or interface line without a device line above it");
                continue;
            }
            if (list.vendors.empty()) Fail(file, line, "device line without a vendor above it");
            Device d;
            d.vendorId = list.vendors.back().id;
            ParseEntry(text, 1, file, line, "a device line (a tab, four hex digits, two blanks, a name)", d.id, d.name);
            const Device* prev = list.devices.empty() ? nullptr : &list.devices.back();
            if (prev && prev->vendorId == d.vendorId && prev->id >= d.id)
                Fail(file, line, prev->id == d.id ? "duplicate device identifier" : "device identifiers out of order");
            list.devices.push_back(d);
            haveDevice = true;
            continue;
        }
        if (IsSectionHeader(text, sectionTags)) break;  // the vendor list is over
        Vendor v;
        ParseEntry(text, 0, file, line, "a vendor line (four hex digits, two blanks, a name) or a section header",
                   v.id, v.name);
        if (!list.vendors.empty() && list.vendors.back().id >= v.id)
            Fail(file, line, list.vendors.back().id == v.id ? "duplicate vendor identifier" : "vendor identifiers out of order");
        list.vendors.push_back(v);
        haveDevice = false;
    }
    if (in.bad()) Fail(file, line, "read error");
    if (list.vendors.empty()) Fail(file, line, "no vendor lines");
    return list;
}

// Every name in code page 1252; lists each name that needed a '?'.
void ConvertNames(IdList& list, const char* kind)
{
    auto convert = [kind](std::string& name, const char* what, unsigned vendorId, const unsigned* deviceId) {
        size_t replaced = 0;
        std::string converted = Utf8ToCp1252(name, &replaced);
        if (replaced == 0) {
            name = converted;
            return;
        }
        char id[16];
        if (deviceId)
            std::snprintf(id, sizeof id, "%04x:%04x", vendorId, *deviceId);
        else
            std::snprintf(id, sizeof id, "%04x", vendorId);
        std::printf("%s %s %s \"%s\": %zu character(s) outside code page 1252 written as '?'\n", kind, what, id,
                    name.c_str(), replaced);
        name = converted;
    };
    for (Vendor& v : list.vendors) convert(v.name, "vendor", v.id, nullptr);
    for (Device& d : list.devices) convert(d.name, "device", d.vendorId, &d.id);
}

// One pool of NUL-terminated names. Equal names share one stored text, and a
// name that ends another ("Mouse" in "Optical Mouse") is stored as that
// one's tail: it is its own NUL-terminated text all the same.
struct NamePool {
    std::string bytes;
    std::map<std::string, size_t> offsets;

    explicit NamePool(const std::vector<const IdList*>& lists)
    {
        std::vector<std::string> reversed;
        for (const IdList* list : lists) {
            for (const Vendor& v : list->vendors) reversed.emplace_back(v.name.rbegin(), v.name.rend());
            for (const Device& d : list->devices) reversed.emplace_back(d.name.rbegin(), d.name.rend());
        }
        std::sort(reversed.begin(), reversed.end());
        reversed.erase(std::unique(reversed.begin(), reversed.end()), reversed.end());
        // In this order a name that ends another comes right before some name
        // it ends, so the longest of each chain is stored first, from the back.
        std::vector<size_t> at(reversed.size());
        for (size_t i = reversed.size(); i-- > 0;) {
            const std::string& name = reversed[i];
            const std::string* next = i + 1 < reversed.size() ? &reversed[i + 1] : nullptr;
            if (next && next->compare(0, name.size(), name) == 0) {
                at[i] = at[i + 1] + next->size() - name.size();
            } else {
                at[i] = bytes.size();
                bytes.append(name.rbegin(), name.rend());
                bytes += '\0';
            }
            offsets.emplace(std::string(name.rbegin(), name.rend()), at[i]);
        }
    }
    size_t Offset(const std::string& name) const { return offsets.at(name); }
};

// Every byte that is not plain printable ASCII (and the quote, the backslash and
// '?') is written as a three-digit octal escape, so the names stay byte-exact.
void WriteLiteral(std::ostream& out, const std::string& bytes)
{
    out << '"';
    size_t column = 0;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out << char(c);
            ++column;
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out << esc;
            column += 4;
        }
        if (column >= 100) {
            out << "\"\n\"";
            column = 0;
        }
    }
    out << '"';
}

void WriteTables(std::ostream& out, const char* prefix, const IdList& list, const NamePool& pool)
{
    out << "extern const VendorEntry " << prefix << "VendorTable[] = {\n";
    for (const Vendor& v : list.vendors) {
        char row[64];
        std::snprintf(row, sizeof row, "    {0x%04X, %zu},\n", v.id, pool.Offset(v.name));
        out << row;
    }
    out << "};\nextern const int32_t " << prefix << "VendorCount = " << list.vendors.size() << ";\n\n";
    out << "extern const DeviceEntry " << prefix << "DeviceTable[] = {\n";
    for (const Device& d : list.devices) {
        char row[80];
        std::snprintf(row, sizeof row, "    {0x%04X, 0x%04X, %zu},\n", d.vendorId, d.id, pool.Offset(d.name));
        out << row;
    }
    out << "};\nextern const int32_t " << prefix << "DeviceCount = " << list.devices.size() << ";\n\n";
}

// True when `path` already holds exactly `text`. Reads at most one byte more
// than `text` holds, whatever the file is.
bool HoldsExactly(const std::string& path, const std::string& text)
{
    std::ifstream old(path, std::ios::binary);
    if (!old) return false;
    std::string current(text.size() + 1, '\0');
    old.read(&current[0], std::streamsize(current.size()));
    current.resize(size_t(old.gcount()));
    return current == text;
}

// Writes beside `path` and renames over it, so a failed write leaves the old
// output whole and no reader ever sees half a file.
bool ReplaceFile(const std::string& path, const std::string& text)
{
    std::string temporary = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        if (!file) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    bool cp1252 = false;
    if (argc == 6 && std::strcmp(argv[1], "--names") == 0 &&
        (std::strcmp(argv[2], "cp1252") == 0 || std::strcmp(argv[2], "utf-8") == 0)) {
        cp1252 = std::strcmp(argv[2], "cp1252") == 0;
        argv += 2;
        argc -= 2;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: idtables_gen [--names utf-8|cp1252] PCI_IDS USB_IDS OUT.cpp\n");
        return 2;
    }
    const std::string output = argv[3];
    if (const char* fault = PathFault(output, true)) Fail(output, 0, fault);
    IdList pci = ReadList(argv[1], PciSectionTags);
    IdList usb = ReadList(argv[2], UsbSectionTags);
    std::printf("ID tables: PCI %zu vendors, %zu devices; USB %zu vendors, %zu devices\n",
                pci.vendors.size(), pci.devices.size(), usb.vendors.size(), usb.devices.size());
    if (cp1252) {
        ConvertNames(pci, "PCI");
        ConvertNames(usb, "USB");
    }

    const NamePool pool({&pci, &usb});
    std::ostringstream tables;
    WriteTables(tables, "Pci", pci, pool);
    WriteTables(tables, "Usb", usb, pool);

    if (pool.bytes.size() > 0xFFFFFFFFu) {
        std::fprintf(stderr, "idtables_gen: the names need more than the rows' 32-bit offsets reach\n");
        return 1;
    }
    std::ostringstream out;
    out << "// Generated by idtables_gen from the vendored ID lists. Do not edit.\n"
           "#include \"catalogue/id_tables.h\"\n\nextern const char IdNames[] =\n";
    WriteLiteral(out, pool.bytes);
    out << ";\n\n" << tables.str();

    // Write only when the content changed, so an unchanged list rebuilds nothing.
    const std::string text = out.str();
    if (HoldsExactly(output, text)) return 0;
    if (!ReplaceFile(output, text)) Fail(output, 0, "cannot write");
    return 0;
}
