// Prints the device records the Windows reader makes of the present devices,
// every field of every record on a line of its own ("-" for a field left
// empty), for device_records_test.sh to hold against what each fixture must
// give. usage: device_records.exe [all|ids] [time]  ("ids": no field asked
// for; "time": the listing's own time and record count on standard error,
// for bench/records_wine.sh)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "discovery/win/read_device_record.h"

namespace {

std::string Hex(uint32_t value, int digits)
{
    char text[16];
    snprintf(text, sizeof text, "%0*x", digits, unsigned(value));
    return text;
}

std::string Text(const std::optional<std::string>& value)
{
    return value ? *value : "-";
}

std::string Number(const std::optional<uint32_t>& value)
{
    return value ? std::to_string(*value) : "-";
}

void Field(std::string& out, const char* name, const std::string& value)
{
    out += "  ";
    out += name;
    out += ' ';
    out += value;
    out += '\n';
}

}  // namespace

int main(int argc, char** argv)
{
    const bool all = argc < 2 || std::strcmp(argv[1], "ids") != 0;
    const DeviceFields wanted = all ? ~0u & ~unsigned(FieldStringsIfUnnamed) : FieldIds;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const DeviceRecordListing listing = ListDeviceRecords(wanted);
    QueryPerformanceCounter(&end);
    if (argc > 2 && std::strcmp(argv[2], "time") == 0)
        fprintf(stderr, "records %u ms %.3f\n", unsigned(listing.records.size()),
                double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart));
    std::string out;
    out += "complete PCI " + std::string(listing.complete[DeviceKind::Pci] ? "yes" : "no") + ", USB " +
           (listing.complete[DeviceKind::Usb] ? "yes" : "no") + "\n";
    for (const DeviceRecord& record : listing.records) {
        out += std::string(record.bus == DeviceKind::Pci ? "PCI" : "USB") + " " + Hex(record.vendorId, 4) + ":" +
               Hex(record.deviceId, 4) + (record.installed ? " installed" : " not-installed") +
               (record.rootHub ? " root-hub" : "") + "\n";
        Field(out, "instanceId", Text(record.instanceId));
        Field(out, "address", Text(record.address));
        Field(out, "parent", Text(record.parent));
        Field(out, "class", record.classCode ? Hex(*record.classCode, 6) : "-");
        Field(out, "subsystem",
              record.subsystem ? Hex(record.subsystem->vendorId, 4) + ":" + Hex(record.subsystem->deviceId, 4) : "-");
        Field(out, "revision", record.revision ? Hex(*record.revision, record.bus == DeviceKind::Usb ? 4 : 2) : "-");
        Field(out, "driver", Text(record.driver));
        Field(out, "driverPackage",
              Text(record.driverVersion) + " | " + Text(record.driverDate) + " | " + Text(record.driverProvider));
        Field(out, "product", Text(record.product));
        Field(out, "serial", Text(record.serial));
        Field(out, "systemNames", Text(record.systemVendorName) + " | " + Text(record.systemDeviceName));
        Field(out, "numaNode", Number(record.numaNode));
        Field(out, "problemCode", Number(record.health.problemCode));
        const PciLink& link = record.health.link;
        const PciLink& port = record.health.port;
        if (link.width || link.speed || link.maxSpeed || port.maxWidth)
            Field(out, "link",
                  link.speed.value_or("") + " x" + std::to_string(link.width.value_or(0)) + " of " +
                      link.maxSpeed.value_or("") + " x" + std::to_string(link.maxWidth.value_or(0)) + ", port " +
                      port.maxSpeed.value_or("") + " x" + std::to_string(port.maxWidth.value_or(0)));
        for (const UsbInterface& usbInterface : record.interfaces)
            Field(out, "interface",
                  usbInterface.name + " " + Hex(usbInterface.classCode, 6) + " " + Text(usbInterface.driver));
    }
    // Binary, so the UTF-8 leaves as it is.
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), DWORD(out.size()), &written, nullptr);
    return 0;
}
