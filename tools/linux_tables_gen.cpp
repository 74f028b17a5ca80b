// Turns the class sections of the public PCI and USB ID lists and the PCI
// list's subsystem lines into constant tables for the Linux edition. Rows
// hold integers and offsets into one pool of names, so nothing in them needs
// relocating. Runs on the build host.
//
// usage: linux_tables_gen PCI_IDS USB_IDS OUT.cpp
//
// A line the generator cannot read (bad hex, missing two blanks, empty name,
// a subsystem or subclass without its parent, a duplicate key) is refused
// with its file and line.
#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tools/generated_file.h"
#include "tools/id_list.h"

namespace {

struct ClassRow { unsigned key; std::string name; size_t line; };
struct SubsystemRow { unsigned vendor, device, subVendor, subDevice; std::string name; size_t line; };

// Reads `digits` hexadecimal digits at text[at]; -1 when they are not there.
long Hex(const std::string& text, size_t at, size_t digits)
{
    unsigned value;
    return HexAt(text, at, digits, &value) ? long(value) : -1;
}

// The name after "  " at text[at]; refuses a missing separator or empty name.
std::string NameAt(const std::string& text, size_t at, const std::string& file, size_t line)
{
    if (text.compare(at, 2, "  ") != 0) Fail(file, line, "expected two blanks before the name");
    std::string name = text.substr(at + 2);
    if (const char* fault = NameFault(name)) Fail(file, line, fault);
    return name;
}

// Class keys: level (1 class, 2 subclass, 3 programming interface or
// protocol) in the top byte, then class, subclass and the third level.
unsigned ClassKey(unsigned level, unsigned cls, unsigned sub, unsigned third)
{
    return level << 24 | cls << 16 | sub << 8 | third;
}

struct Tables {
    std::vector<ClassRow> classes;
    std::vector<SubsystemRow> subsystems;
};

// Reads one list: subsystem lines in the vendor part (when wanted) and the
// "C" class section.
Tables ReadList(const std::string& file, const char* const* sectionTags, bool subsystems)
{
    Tables tables;
    enum { Vendors, Classes, Other } part = Vendors;
    long vendor = -1, device = -1, cls = -1, sub = -1;
    const ListInfo info = ReadListLines(file, sectionTags, [&](const ListLine& line) {
        const std::string& text = line.text;
        if (line.sectionHeader) {  // "C 02  Network controller", "HID 01  ..."
            if (text.compare(0, 2, "C ") != 0) {
                part = Other;
                return true;
            }
            part = Classes;
            cls = Hex(text, 2, 2);
            if (cls < 0) Fail(file, line.number, "bad class code");
            sub = -1;
            tables.classes.push_back({ClassKey(1, unsigned(cls), 0, 0), NameAt(text, 4, file, line.number), line.number});
            return true;
        }
        if (part == Other) return true;
        if (part == Vendors) {
            if (text[0] != '\t') {
                vendor = Hex(text, 0, 4);
                if (vendor < 0) Fail(file, line.number, "bad vendor identifier");
                device = -1;
            } else if (text.size() > 1 && text[1] != '\t') {
                device = Hex(text, 1, 4);
                if (device < 0 || vendor < 0) Fail(file, line.number, "bad device line");
            } else if (subsystems) {
                long subVendor = Hex(text, 2, 4), subDevice = Hex(text, 7, 4);
                if (subVendor < 0 || subDevice < 0 || text[6] != ' ') Fail(file, line.number, "bad subsystem identifiers");
                if (device < 0) Fail(file, line.number, "subsystem line without a device above it");
                tables.subsystems.push_back({unsigned(vendor), unsigned(device), unsigned(subVendor),
                                             unsigned(subDevice), NameAt(text, 11, file, line.number), line.number});
            }
            return true;
        }
        // The class section: "\txx  subclass" and "\t\txx  third level".
        if (text.size() > 1 && text[0] == '\t' && text[1] != '\t') {
            sub = Hex(text, 1, 2);
            if (sub < 0) Fail(file, line.number, "bad subclass code");
            tables.classes.push_back(
                {ClassKey(2, unsigned(cls), unsigned(sub), 0), NameAt(text, 3, file, line.number), line.number});
        } else if (text.size() > 2 && text[0] == '\t' && text[1] == '\t') {
            long third = Hex(text, 2, 2);
            if (third < 0) Fail(file, line.number, "bad programming interface code");
            if (sub < 0) Fail(file, line.number, "programming interface without a subclass above it");
            tables.classes.push_back({ClassKey(3, unsigned(cls), unsigned(sub), unsigned(third)),
                                      NameAt(text, 4, file, line.number), line.number});
        } else {
            Fail(file, line.number, "unexpected line in the class section");
        }
        return true;
    });
    if (tables.classes.empty()) Fail(file, info.lines, "no class section");
    std::stable_sort(tables.classes.begin(), tables.classes.end(),
                     [](const ClassRow& a, const ClassRow& b) { return a.key < b.key; });
    for (size_t i = 1; i < tables.classes.size(); ++i)
        if (tables.classes[i].key == tables.classes[i - 1].key) Fail(file, tables.classes[i].line, "duplicate class code");
    auto key = [](const SubsystemRow& r) {
        return std::make_tuple(r.vendor, r.device, r.subVendor, r.subDevice);
    };
    std::stable_sort(tables.subsystems.begin(), tables.subsystems.end(),
                     [&](const SubsystemRow& a, const SubsystemRow& b) { return key(a) < key(b); });
    for (size_t i = 1; i < tables.subsystems.size(); ++i)
        if (key(tables.subsystems[i]) == key(tables.subsystems[i - 1]))
            Fail(file, tables.subsystems[i].line, "duplicate subsystem");
    return tables;
}

struct NamePool {
    std::string bytes;
    std::map<std::string, size_t> offsets;
    size_t Add(const std::string& name)
    {
        auto found = offsets.find(name);
        if (found != offsets.end()) return found->second;
        size_t at = bytes.size();
        bytes += name;
        bytes += '\0';
        offsets.emplace(name, at);
        return at;
    }
};

void WritePool(std::ostream& out, const std::string& bytes)
{
    out << "extern const char LinuxTableNames[] =\n    ";
    WriteStringLiteral(out, bytes, "    ");
    out << ";\n\n";
}

void WriteClasses(std::ostream& out, const char* name, const std::vector<ClassRow>& rows, NamePool& pool)
{
    out << "extern const ClassEntry " << name << "[] = {\n";
    for (const ClassRow& r : rows) {
        char row[64];
        std::snprintf(row, sizeof row, "    {0x%08x, %zu},\n", r.key, pool.Add(r.name));
        out << row;
    }
    out << "};\nextern const int32_t " << name << "Count = " << rows.size() << ";\n\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: linux_tables_gen PCI_IDS USB_IDS OUT.cpp\n");
        return 2;
    }
    const std::string path = argv[3];
    if (const char* fault = PathFault(path, true)) Fail(path, 0, fault);
    const Tables pci = ReadList(argv[1], PciSectionTags, true);
    const Tables usb = ReadList(argv[2], UsbSectionTags, false);
    NamePool pool;
    std::ostringstream rows;
    WriteClasses(rows, "PciClassTable", pci.classes, pool);
    WriteClasses(rows, "UsbClassTable", usb.classes, pool);
    rows << "extern const SubsystemEntry PciSubsystemTable[] = {\n";
    for (const SubsystemRow& r : pci.subsystems) {
        char row[96];
        std::snprintf(row, sizeof row, "    {0x%04x, 0x%04x, 0x%04x, 0x%04x, %zu},\n", r.vendor, r.device, r.subVendor,
                      r.subDevice, pool.Add(r.name));
        rows << row;
    }
    rows << "};\nextern const int32_t PciSubsystemTableCount = " << pci.subsystems.size() << ";\n";

    std::ostringstream out;
    out << "// Generated by tools/linux_tables_gen.cpp from data/pci.ids and data/usb.ids.\n"
        << "#include \"catalogue/linux_tables.h\"\n\n";
    WritePool(out, pool.bytes);
    out << rows.str();
    WriteGeneratedFile(path, out.str());
    return 0;
}
