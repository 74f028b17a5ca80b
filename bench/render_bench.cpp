// The documents' renderers on their own: n devices into a sink that only
// counts what it is handed, so the figure is the formatting alone (no scan,
// no write). Plain names, and names beyond ASCII that the escaping decodes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "report/csv_report.h"
#include "report/json_report.h"
#include "report/prometheus_report.h"

namespace {

std::vector<NamedDevice> Devices(int count, bool beyondAscii)
{
    std::vector<NamedDevice> devices(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        NamedDevice& d = devices[size_t(i)];
        char address[32];
        std::snprintf(address, sizeof address, "0000:%02x:%02x.%d", (i >> 8) & 0xFF, (i >> 3) & 0x1F, i & 7);
        d.address = address;
        d.vendorId = 0x8086;
        d.deviceId = uint32_t(i & 0xFFFF);
        d.names.vendor = "Intel Corporation";
        d.names.device = beyondAscii ? "Contrôleur Ethernet « I219-LM » ™" : "Ethernet Connection (2) I219-LM";
        d.classCode = 0x020000;
        d.names.className = "Ethernet controller";
        d.subsystem = SubsystemIds{0x17aa, 0x2233};
        d.names.subsystem = "Lenovo ThinkPad T480";
        d.revision = 0x21;
        d.driver = "e1000e";
        d.installed = true;
    }
    return devices;
}

bool Count(void* target, const char*, size_t size)
{
    *static_cast<size_t*>(target) += size;
    return true;
}

template <typename Render>
void Run(benchmark::State& state, bool beyondAscii, Render render)
{
    const std::vector<NamedDevice> devices = Devices(int(state.range(0)), beyondAscii);
    size_t bytes = 0;
    for (auto _ : state) {
        OutputSink out;
        out.flush = Count;
        out.target = &bytes;
        render(out, devices);
        FinishOutput(out);
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void JsonDevices(benchmark::State& state)
{
    Run(state, state.range(1) != 0, [](OutputSink& out, const std::vector<NamedDevice>& devices) {
        for (const NamedDevice& d : devices) PutJsonDevice(out, d);
    });
}
BENCHMARK(JsonDevices)->Args({10000, 0})->Args({10000, 1});

void CsvRows(benchmark::State& state)
{
    Run(state, false, [](OutputSink& out, const std::vector<NamedDevice>& devices) { WriteCsvReport(out, ListOf(devices), false); });
}
BENCHMARK(CsvRows)->Arg(10000);

void MetricsSeries(benchmark::State& state)
{
    Run(state, false, [](OutputSink& out, const std::vector<NamedDevice>& devices) {
        WritePrometheus(out, ListOf(devices), ScanFingerprints{}, ScanHealth{{{true, true}}, 1700000000});
    });
}
BENCHMARK(MetricsSeries)->Arg(10000);

}  // namespace
