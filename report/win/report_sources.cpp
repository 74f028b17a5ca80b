#include "report/win/report_sources.h"

#include <windows.h>

#include <cstring>
#include <map>
#include <memory>

#include "report/device_details.h"
#include "report/output_formats.h"
#include "text/cp1252.h"
#include "text/utf16.h"

namespace {

// A variable's value in UTF-8, whatever the ANSI code page cannot hold.
std::optional<std::string> Utf8Environment(const char* name)
{
    std::wstring wideName(name, name + strlen(name));  // the six names are ASCII
    DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    size = GetEnvironmentVariableW(wideName.c_str(), &value[0], size);
    value.resize(size);
    return Utf8FromWide(value);
}

// A device read by the record reader, named by the one rule: the tables,
// then the system's own names of this device where the document shows them.
// The Windows program carries no class or subsystem names.
NamedDevice WindowsNamed(DeviceRecord record, const PerBus<const DeviceRegistry*>& registries, DeviceFields facts)
{
    if (!NeedsSystemNames(facts)) {
        record.systemVendorName.reset();
        record.systemDeviceName.reset();
    }
    if (!NeedsHealth(facts)) record.health = DeviceHealth{};
    const DeviceRegistry* registry = registries[record.bus];
    TableNames listed;
    if (registry) {
        listed.vendor = ListedVendorName(*registry, record.vendorId);
        listed.device = ListedDeviceName(*registry, record.vendorId, record.deviceId);
    }
    listed.toUtf8 = Cp1252ToUtf8;
    return NameDevice(std::move(record), listed);
}

}  // namespace

std::string WindowsDocument(DocumentFormat format, const ReportSources& sources, const ScanHealth& health,
                            const std::vector<DeviceRecord>& records)
{
    if (format == DocumentFormat::Text) {
        // The saved report's bytes: code page 1252 and CR LF, as File > Save as text.
        const std::vector<NamedDevice> none;
        return RenderDocument(format, DocumentInput{&sources, ListOf(none), true, "\r\n", false, &health});
    }
    // The other documents are UTF-8: the summary read as UTF-16 and the
    // tables' code page 1252 names converted.
    ReportSources utf8 = sources;
    utf8.environment = Utf8Environment;
    utf8.nameToUtf8 = Cp1252ToUtf8;
    // The language library's texts are code page 1252 too; each is converted
    // once and kept for the document's life.
    if (sources.text) {
        auto converted = std::make_shared<std::map<int, std::string>>();
        utf8.text = [text = sources.text, converted](int id) -> const char* {
            auto found = converted->find(id);
            if (found == converted->end()) {
                const char* ansi = text(id);
                if (!ansi) return nullptr;
                found = converted->emplace(id, Cp1252ToUtf8(ansi)).first;
            }
            return found->second.c_str();
        };
    }
    // One entry per device, each named as its turn comes.
    const DeviceFields facts = FormatRow(format).facts;
    const DeviceList list{records.size(), [&records, &sources, facts](size_t index) {
                              return WindowsNamed(records[index], sources.registries, facts);
                          }};
    return RenderDocument(format, DocumentInput{&utf8, list, true, "\r\n", false, &health});
}
