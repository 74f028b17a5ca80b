// Turns the public PCI and USB ID lists into the constant C++ tables that the
// program carries. Runs on the build host; the output is identical for every
// target, so the cross builds reuse the same generated source.
//
// usage: idtables_gen PCI_IDS USB_IDS OUT.cpp
//
// Only vendor lines ("hhhh  name") and device lines ("\thhhh  name") give rows.
// Deeper lines, comments and every section after the vendor list are skipped.
// A list that breaks the table properties (order, duplicates, a device without
// its vendor, an empty name, bad hex) is refused with its file and line.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Vendor { unsigned id; std::string name; };
struct Device { unsigned vendorId; unsigned id; std::string name; };
struct IdList { std::vector<Vendor> vendors; std::vector<Device> devices; };

[[noreturn]] void Fail(const std::string& file, size_t line, const std::string& what)
{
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

// Reads "hhhh  name" starting at text[at]; fails with a message naming the line.
void ParseEntry(const std::string& text, size_t at, const std::string& file, size_t line,
                unsigned& id, std::string& name)
{
    id = 0;
    for (size_t i = 0; i < 4; ++i) {
        int v = at + i < text.size() ? HexValue(text[at + i]) : -1;
        if (v < 0) Fail(file, line, "bad hex identifier");
        id = id * 16 + unsigned(v);
    }
    if (text.compare(at + 4, 2, "  ") != 0) Fail(file, line, "expected two blanks after the identifier");
    name = text.substr(at + 6);
    if (name.empty()) Fail(file, line, "empty name");
}

// A line such as "C 00  Unclassified" or "HID 00  Undefined" opens a section
// after the vendor list: an upper-case word and a blank that is no vendor line.
bool IsSectionHeader(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && text[i] >= 'A' && text[i] <= 'Z') ++i;
    return i > 0 && i < text.size() && text[i] == ' ' && !(i == 4 && text.compare(4, 2, "  ") == 0);
}

IdList ReadList(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) Fail(file, 0, "cannot open");
    IdList list;
    std::string text;
    size_t line = 0;
    bool haveVendor = false;
    while (std::getline(in, text)) {
        ++line;
        if (!text.empty() && text.back() == '\r') Fail(file, line, "carriage return in line");
        if (text.empty() || text[0] == '#') continue;
        if (text[0] == '\t') {
            if (text.size() > 1 && text[1] == '\t') continue;  // third level
            if (!haveVendor) Fail(file, line, "device line without a vendor above it");
            Device d;
            d.vendorId = list.vendors.back().id;
            ParseEntry(text, 1, file, line, d.id, d.name);
            const Device* prev = list.devices.empty() ? nullptr : &list.devices.back();
            if (prev && prev->vendorId == d.vendorId && prev->id >= d.id)
                Fail(file, line, prev->id == d.id ? "duplicate device identifier" : "device identifiers out of order");
            list.devices.push_back(d);
            continue;
        }
        if (IsSectionHeader(text)) break;  // the vendor list is over
        Vendor v;
        ParseEntry(text, 0, file, line, v.id, v.name);
        if (haveVendor && list.vendors.back().id >= v.id)
            Fail(file, line, list.vendors.back().id == v.id ? "duplicate vendor identifier" : "vendor identifiers out of order");
        list.vendors.push_back(v);
        haveVendor = true;
    }
    if (list.vendors.empty()) Fail(file, line, "no vendor lines");
    return list;
}

// One pool of NUL-separated names; equal names share one stored text.
struct NamePool {
    std::string bytes;
    std::map<std::string, size_t> offsets;
    size_t Add(const std::string& name)
    {
        auto it = offsets.find(name);
        if (it != offsets.end()) return it->second;
        size_t at = bytes.size();
        bytes += name;
        bytes += '\0';
        offsets.emplace(name, at);
        return at;
    }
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

void WriteTables(std::ostream& out, const char* prefix, const IdList& list, NamePool& pool)
{
    out << "extern const VendorEntry " << prefix << "VendorTable[] = {\n";
    for (const Vendor& v : list.vendors) {
        char row[64];
        std::snprintf(row, sizeof row, "    {0x%04X, kNames + %zu},\n", v.id, pool.Add(v.name));
        out << row;
    }
    out << "};\nextern const int32_t " << prefix << "VendorCount = " << list.vendors.size() << ";\n\n";
    out << "extern const DeviceEntry " << prefix << "DeviceTable[] = {\n";
    for (const Device& d : list.devices) {
        char row[80];
        std::snprintf(row, sizeof row, "    {0x%04X, 0x%04X, kNames + %zu},\n", d.vendorId, d.id, pool.Add(d.name));
        out << row;
    }
    out << "};\nextern const int32_t " << prefix << "DeviceCount = " << list.devices.size() << ";\n\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PCI_IDS USB_IDS OUT.cpp\n", argv[0]);
        return 2;
    }
    IdList pci = ReadList(argv[1]);
    IdList usb = ReadList(argv[2]);
    std::printf("ID tables: PCI %zu vendors, %zu devices; USB %zu vendors, %zu devices\n",
                pci.vendors.size(), pci.devices.size(), usb.vendors.size(), usb.devices.size());

    NamePool pool;
    std::ostringstream tables;
    WriteTables(tables, "Pci", pci, pool);
    WriteTables(tables, "Usb", usb, pool);

    std::ostringstream out;
    out << "// Generated by idtables_gen from the vendored ID lists. Do not edit.\n"
           "#include \"catalogue/id_tables.h\"\n\nnamespace {\nconst char kNames[] =\n";
    WriteLiteral(out, pool.bytes);
    out << ";\n}  // namespace\n\n" << tables.str();

    // Write only when the content changed, so an unchanged list rebuilds nothing.
    std::string text = out.str();
    {
        std::ifstream old(argv[3], std::ios::binary);
        std::stringstream current;
        current << old.rdbuf();
        if (old && current.str() == text) return 0;
    }
    std::ofstream file(argv[3], std::ios::binary);
    file << text;
    if (!file.flush()) {
        std::fprintf(stderr, "%s: cannot write\n", argv[3]);
        return 1;
    }
    return 0;
}
