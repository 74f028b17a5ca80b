// The devices as CSV (RFC 4180): a header row and one row per device of the
// JSON document's devices array, CR LF line ends, UTF-8.
#pragma once
#include <string>
#include <vector>

#include "report/device_details.h"
#include "text/output_sink.h"

// A field as written: terminal-safe (controls, C1 and bidirectional controls
// and bytes that are not UTF-8 shown as \x1b, \u202e, \xNN, as in the
// listing), then quoted when it holds a comma, quote, CR or LF, quotes
// doubled. Untrusted text (a name from the device or its driver package, not
// the ID tables) that would start with = + - @ is first made inert for
// spreadsheets with a leading apostrophe.
std::string CsvField(const std::string& text, bool untrusted);

// byteOrderMark: the Windows file starts with one, so that spreadsheet
// programs read its names as UTF-8. leftOut: a sanitized table's list of
// what it leaves out (LeftOutWhenSanitized), which a last column "sanitized"
// holds in every row, so each row says so wherever it is copied to.
std::string FormatCsvReport(const std::vector<NamedDevice>& devices, bool byteOrderMark,
                            const std::vector<std::string>& leftOut = {});
void WriteCsvReport(OutputSink& out, const DeviceList& devices, bool byteOrderMark,
                    const std::vector<std::string>& leftOut = {});
