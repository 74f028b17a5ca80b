// The Windows program's documents: the saved report's bytes, and the others
// as the Linux edition writes them; what only Linux knows of a device is left
// out (null, empty fields), and the summary is the six environment variables,
// in UTF-8.
#pragma once
#include <string>
#include <vector>

#include "catalogue/system_names.h"
#include "discovery/device_record.h"
#include "discovery/pair_health.h"
#include "report/output_formats.h"
#include "report/prometheus_report.h"
#include "report/report_content.h"

// health: what the metrics say of the scan itself. systemNames: what the
// device service called the devices the tables lack; deviceHealth: how each
// pair of identifiers works; each shown where the format's row says its
// document needs them (null: none were read). records: the devices as
// ListDeviceRecords read them; given, a document that lists devices lists
// one entry per device from them, else one per pair of the registries.
std::string WindowsDocument(DocumentFormat format, const ReportSources& sources, const ScanHealth& health,
                            const SystemNames* systemNames = nullptr, const PairHealth* deviceHealth = nullptr,
                            const std::vector<DeviceRecord>* records = nullptr);
