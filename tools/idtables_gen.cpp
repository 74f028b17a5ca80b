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
//
// The comments at the head of a list name its version and date ("# Version:",
// "# Date:"); they are written beside the tables, "unknown" where a list
// lacks them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "text/cp1252.h"
#include "tools/generated_file.h"
#include "tools/id_list.h"

namespace {

struct Vendor { unsigned id; std::string name; };
struct Device { unsigned vendorId; unsigned id; std::string name; };
struct IdList {
    std::vector<Vendor> vendors;
    std::vector<Device> devices;
    ListInfo info;  // the list's version and date
};

// Reads "hhhh  name" starting at text[at]; fails with a message naming the line
// and, through `expected`, what a line there must be.
void ParseEntry(const std::string& file, const ListLine& line, size_t at, const char* expected, unsigned& id,
                std::string& name)
{
    if (!HexAt(line.text, at, 4, &id)) Fail(file, line.number, std::string("bad hex identifier: expected ") + expected);
    if (line.text.compare(at + 4, 2, "  ") != 0)
        Fail(file, line.number, std::string("expected two blanks after the identifier: expected ") + expected);
    name = line.text.substr(at + 6);
    if (const char* fault = NameFault(name)) Fail(file, line.number, fault);
}

// The vendor part of a list; reading ends at its first section header.
IdList ReadList(const std::string& file, const char* const* sectionTags)
{
    IdList list;
    bool haveDevice = false;  // of the current vendor
    const ListInfo info = ReadListLines(file, sectionTags, [&](const ListLine& line) {
        if (line.inSection) return false;
        const std::string& text = line.text;
        if (text[0] == '\t') {
            if (text.size() > 1 && text[1] == '\t') {  // third level: no row
                if (!haveDevice) Fail(file, line.number, "subsystem or interface line without a device line above it");
                return true;
            }
            if (list.vendors.empty()) Fail(file, line.number, "device line without a vendor above it");
            Device d;
            d.vendorId = list.vendors.back().id;
            ParseEntry(file, line, 1, "a device line (a tab, four hex digits, two blanks, a name)", d.id, d.name);
            const Device* prev = list.devices.empty() ? nullptr : &list.devices.back();
            if (prev && prev->vendorId == d.vendorId && prev->id >= d.id)
                Fail(file, line.number,
                     prev->id == d.id ? "duplicate device identifier" : "device identifiers out of order");
            list.devices.push_back(d);
            haveDevice = true;
            return true;
        }
        Vendor v;
        ParseEntry(file, line, 0, "a vendor line (four hex digits, two blanks, a name) or a section header", v.id,
                   v.name);
        if (!list.vendors.empty() && list.vendors.back().id >= v.id)
            Fail(file, line.number,
                 list.vendors.back().id == v.id ? "duplicate vendor identifier" : "vendor identifiers out of order");
        list.vendors.push_back(v);
        haveDevice = false;
        return true;
    });
    if (list.vendors.empty()) Fail(file, info.lines, "no vendor lines");
    list.info = info;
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

// The version and date the list's header gives, "unknown" for what it lacks,
// so that a build says which lists it holds.
void WriteListFacts(std::ostream& out, const char* prefix, const ListInfo& info)
{
    const std::pair<const char*, const std::string*> facts[] = {{"Version", &info.version}, {"Date", &info.date}};
    for (const auto& fact : facts) {
        out << "extern const char " << prefix << "Ids" << fact.first << "[] = ";
        WriteStringLiteral(out, fact.second->empty() ? "unknown" : *fact.second, "");
        out << ";\n";
    }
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
    WriteStringLiteral(out, pool.bytes, "");
    out << ";\n\n" << tables.str();
    WriteListFacts(out, "Pci", pci.info);
    WriteListFacts(out, "Usb", usb.info);

    WriteGeneratedFile(output, out.str());
    return 0;
}
