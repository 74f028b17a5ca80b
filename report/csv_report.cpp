#include "report/csv_report.h"

#include "catalogue/hex.h"
#include "report/device_fields.h"
#include "text/terminal_safe.h"

namespace {

// One cell: the row's plain value, a text made terminal-safe (and
// spreadsheet-safe where it is untrusted) and quoted where it must be.
std::string Cell(const DeviceFieldRow& row, const NamedDevice& d)
{
    std::string value = PlainValue(row, d);
    if (row.type != FieldType::Text && row.type != FieldType::Decimal) return value;
    return CsvField(value, row.untrusted && row.untrusted(d));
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
    for (const DeviceFieldRow* column : CsvFields()) {
        if (column != CsvFields().front()) Put(out, ',');
        Put(out, column->csv);
    }
    // The names in one field, separated as a list within a cell is.
    std::string sanitized;
    for (const std::string& name : leftOut) sanitized += (sanitized.empty() ? "" : ";") + name;
    sanitized = CsvField(sanitized, false);
    if (!leftOut.empty()) Put(out, ",sanitized");
    Put(out, "\r\n", 2);
    for (size_t row = 0; row < devices.count; ++row) {
        const NamedDevice d = devices.at(row);
        for (const DeviceFieldRow* column : CsvFields()) {
            if (column != CsvFields().front()) Put(out, ',');
            Put(out, Cell(*column, d));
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
