#include "report/csv_report.h"

#include "catalogue/hex.h"
#include "text/terminal_safe.h"

namespace {

const char* const Columns[] = {"bus", "address", "vendor_id", "device_id", "vendor", "device", "class", "class_name",
                               "subsystem_vendor_id", "subsystem_device_id", "subsystem", "revision", "usb_speed",
                               "driver", "installed", "vendor_name_source", "device_name_source",
                               "link_speed", "link_width", "link_max_speed", "link_max_width", "port_max_speed",
                               "port_max_width", "link_narrowed", "aer_correctable", "aer_nonfatal", "aer_fatal",
                               "usb_version", "below_capability", "port_could_do_better", "problem_code",
                               "numa_node", "serial"};

std::string Known(const std::optional<uint64_t>& number)
{
    return number ? std::to_string(*number) : std::string();
}

std::string Flag(bool known, bool value)
{
    return !known ? "" : value ? "true" : "false";
}

// Where a name comes from, as the JSON document says it; empty for no name.
std::string SourceField(const std::optional<std::string>& name, NameSource source)
{
    return name ? NameSourceText(source) : "";
}

}  // namespace

std::string CsvField(const std::string& text, bool untrusted)
{
    // Shown escaped as on a terminal: a CSV file is read with cat and less
    // as often as with a spreadsheet.
    std::string field = TerminalSafe(text);
    // A spreadsheet runs a cell that starts like a formula; what a device or
    // its driver package says of it must not.
    if (untrusted && !field.empty() && (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@'))
        field.insert(0, 1, '\'');
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void WriteCsvReport(OutputSink& out, const DeviceList& devices, bool byteOrderMark, const std::vector<std::string>& leftOut)
{
    if (byteOrderMark) Put(out, "\xEF\xBB\xBF");
    for (const char* column : Columns) {
        if (column != Columns[0]) Put(out, ',');
        Put(out, column);
    }
    // The names in one field, separated as a list within a cell is.
    std::string sanitized;
    for (const std::string& name : leftOut) sanitized += (sanitized.empty() ? "" : ";") + name;
    sanitized = CsvField(sanitized, false);
    if (!leftOut.empty()) Put(out, ",sanitized");
    Put(out, "\r\n", 2);
    for (size_t row = 0; row < devices.count; ++row) {
        const NamedDevice d = devices.at(row);
        const bool usb = d.bus == DeviceKind::Usb;
        const DeviceHealth& h = d.health;
        const DeviceNames& n = d.names;
        const std::string fields[] = {
            BusOf(d.bus).shownName,
            CsvField(d.address.value_or(""), false),
            HexText(d.vendorId, 4),
            HexText(d.deviceId, 4),
            CsvField(n.vendor.value_or(""), n.vendorSource != NameSource::Ids),
            CsvField(n.device.value_or(""), n.deviceSource != NameSource::Ids),
            CsvField(ClassCodeText(d).value_or(""), false),
            CsvField(n.className.value_or(""), false),
            d.subsystem ? HexText(d.subsystem->vendorId, 4) : "",
            d.subsystem ? HexText(d.subsystem->deviceId, 4) : "",
            CsvField(d.subsystem ? n.subsystem.value_or("") : "", false),
            CsvField(RevisionText(d).value_or(""), false),
            CsvField(d.speed.value_or(""), false),
            CsvField(d.driver.value_or(""), false),
            d.installed ? "true" : "false",
            SourceField(n.vendor, n.vendorSource),
            SourceField(n.device, n.deviceSource),
            CsvField(h.link.speed.value_or(""), false),
            Known(h.link.width),
            CsvField(h.link.maxSpeed.value_or(""), false),
            Known(h.link.maxWidth),
            CsvField(h.port.maxSpeed.value_or(""), false),
            Known(h.port.maxWidth),
            Flag(LinkJudged(h), LinkNarrowed(h)),
            Known(h.aer[AerCorrectable]),
            Known(h.aer[AerNonFatal]),
            Known(h.aer[AerFatal]),
            CsvField(h.usbVersion.value_or(""), false),
            Flag(CapabilityJudged(h), BelowCapability(h, d.speed)),
            Flag(h.portPeer.has_value(), h.portPeer == UsbPortPeer::Peer),
            Known(h.problemCode),
            Known(d.numaNode),
            CsvField(d.serial.value_or(""), true),
        };
        for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
            if (i) Put(out, ',');
            Put(out, fields[i]);
        }
        if (!leftOut.empty()) {
            Put(out, ',');
            Put(out, sanitized);
        }
        Put(out, "\r\n", 2);
    }
}

std::string FormatCsvReport(const std::vector<NamedDevice>& devices, bool byteOrderMark,
                            const std::vector<std::string>& leftOut)
{
    OutputSink out;
    WriteCsvReport(out, ListOf(devices), byteOrderMark, leftOut);
    return Collected(std::move(out));
}
