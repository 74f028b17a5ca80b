// One scan's worth of work on big machines: recording n devices into a fresh
// registry (which names them from the tables), the fingerprints, and the
// report lines. Three shapes of machine: devices spread over the lists'
// vendors, all under one vendor, and every device its own vendor.
// Goals: below 10 ms at 10,000 devices for each shape; 100,000 within 11x that.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "discovery/hardware_id.h"
#include "report/report_content.h"

namespace {

struct Ids {
    uint32_t vendorId;
    uint32_t deviceId;
};

enum class Shape { Spread, OneVendor, AllVendors };

std::vector<Ids> Machine(Shape shape, int count)
{
    DeviceRegistry tables(DeviceKind::Pci);
    std::vector<Ids> ids;
    ids.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const uint32_t n = uint32_t(i);
        if (shape == Shape::OneVendor) {
            ids.push_back({0x8086, n});
        } else if (shape == Shape::AllVendors) {
            ids.push_back({n + 1, 0x0001});
        } else {
            // Rows all over the device table; past its end the same vendors
            // again with device ids the table does not name.
            const DeviceEntry& row = tables.deviceTable[(uint64_t(n) * 7919u) % uint32_t(tables.deviceTableSize)];
            const uint32_t round = n / uint32_t(tables.deviceTableSize);
            ids.push_back({row.vendorId, round == 0 ? row.deviceId : 0x10000u * round + row.deviceId});
        }
    }
    return ids;
}

void BM_RecordNameReport(benchmark::State& state, Shape shape)
{
    const std::vector<Ids> ids = Machine(shape, int(state.range(0)));
    const ReportTextLookup text = [](int) { return "text"; };
    const ReportEnvironmentLookup environment = [](const char*) { return std::optional<std::string>("value"); };
    size_t lines = 0;
    for (auto _ : state) {
        DeviceRegistry pci(DeviceKind::Pci), usb(DeviceKind::Usb);
        ScanFingerprints prints{};
        for (const Ids& d : ids) RecordIds(DeviceKind::Pci, d.vendorId, d.deviceId, true, pci, prints);
        ComputeFingerprints(prints);
        const ReportSources sources{"Halvane v24.04", &pci, &usb, &prints, text, environment};
        std::vector<ReportLine> report = BuildReportLines(sources);
        lines = report.size();
        benchmark::DoNotOptimize(report.data());
    }
    state.counters["lines"] = double(lines);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_RecordNameReport, spread, Shape::Spread)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecordNameReport, one_vendor, Shape::OneVendor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecordNameReport, all_vendors, Shape::AllVendors)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
