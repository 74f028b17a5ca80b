// Name lookups and recording a realistic machine into fresh registries.
// Run: build/native/bench/halvane_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "discovery/hardware_id.h"

namespace {

// The plain front-to-back scan, kept here as the yardstick for the search.
const char* LinearDeviceName(const DeviceRegistry& r, uint32_t v, uint32_t d)
{
    for (int32_t i = 0; i < r.deviceTableSize; ++i)
        if (r.deviceTable[i].vendorId == v && r.deviceTable[i].deviceId == d) return EntryName(r.deviceTable[i]);
    return nullptr;
}

// uint32_t(-1) as vendor stands for the last row of the table, the worst
// case for a front-to-back scan.
void BM_LookupDevice(benchmark::State& state, uint32_t vendorId, uint32_t deviceId)
{
    DeviceRegistry r(DeviceKind::Usb);
    if (vendorId == uint32_t(-1)) {
        vendorId = r.deviceTable[r.deviceTableSize - 1].vendorId;
        deviceId = r.deviceTable[r.deviceTableSize - 1].deviceId;
    }
    for (auto _ : state) {
        char* name = r.LookupDeviceName(vendorId, deviceId);
        benchmark::DoNotOptimize(name);
        std::free(name);
    }
}
BENCHMARK_CAPTURE(BM_LookupDevice, hit, 0x046D, 0xC52B);
BENCHMARK_CAPTURE(BM_LookupDevice, miss, 0x046D, 0xFFFF);
BENCHMARK_CAPTURE(BM_LookupDevice, last_row, uint32_t(-1), 0);

void BM_LookupVendorHit(benchmark::State& state)
{
    DeviceRegistry r(DeviceKind::Pci);
    for (auto _ : state) {
        char* name = r.LookupVendorName(0x8086);
        benchmark::DoNotOptimize(name);
        std::free(name);
    }
}
BENCHMARK(BM_LookupVendorHit);

// The view into the pool without the copy a registry keeps.
void BM_FindDeviceName(benchmark::State& state, uint32_t vendorId, uint32_t deviceId)
{
    for (auto _ : state) benchmark::DoNotOptimize(FindDeviceName(UsbDeviceTable, UsbDeviceCount, vendorId, deviceId));
}
BENCHMARK_CAPTURE(BM_FindDeviceName, hit, 0x046D, 0xC52B);
BENCHMARK_CAPTURE(BM_FindDeviceName, miss, 0x046D, 0xFFFF);

void BM_LinearScanLastRow(benchmark::State& state)
{
    DeviceRegistry r(DeviceKind::Usb);
    const DeviceEntry& last = r.deviceTable[r.deviceTableSize - 1];
    for (auto _ : state) benchmark::DoNotOptimize(LinearDeviceName(r, last.vendorId, last.deviceId));
}
BENCHMARK(BM_LinearScanLastRow);

// 300 devices spread over table rows of both buses, a tenth of them
// unknown and a few listed twice, as a well-stocked machine reports them.
std::vector<std::string> RealisticIds(DeviceKind kind, const DeviceRegistry& r, int count)
{
    std::vector<std::string> ids;
    const char* format = kind == DeviceKind::Pci ? "PCI\\VEN_%04X&DEV_%04X&SUBSYS_00000000&REV_01"
                                                 : "USB\\VID_%04X&PID_%04X&REV_0100";
    for (int i = 0; i < count; ++i) {
        char id[64];
        const DeviceEntry& row = r.deviceTable[(uint64_t(i) * 7919u) % uint32_t(r.deviceTableSize)];
        uint32_t device = i % 10 == 9 ? 0xFFFF - uint32_t(i) : row.deviceId;
        std::snprintf(id, sizeof id, format, row.vendorId, device);
        ids.push_back(id);
        if (i % 50 == 0) ids.push_back(id);
    }
    return ids;
}

void BM_Record300Devices(benchmark::State& state)
{
    DeviceRegistry pciTables(DeviceKind::Pci), usbTables(DeviceKind::Usb);
    auto pciIds = RealisticIds(DeviceKind::Pci, pciTables, 120);
    auto usbIds = RealisticIds(DeviceKind::Usb, usbTables, 180);
    for (auto _ : state) {
        DeviceRegistry pci(DeviceKind::Pci), usb(DeviceKind::Usb);
        ScanFingerprints f{};
        for (const auto& id : pciIds) RecordDevice(DeviceKind::Pci, id.c_str(), true, pci, f);
        for (const auto& id : usbIds) RecordDevice(DeviceKind::Usb, id.c_str(), true, usb, f);
        ComputeFingerprints(f);
        benchmark::DoNotOptimize(f.machineFingerprint);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pciIds.size() + usbIds.size()));
}
BENCHMARK(BM_Record300Devices)->Unit(benchmark::kMicrosecond);

}  // namespace
