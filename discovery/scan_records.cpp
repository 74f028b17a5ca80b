#include "discovery/scan_records.h"

#include "discovery/hardware_id.h"

void RecordScanned(const std::vector<ScannedIds>& scanned, const BusRegistries& registries,
                   ScanFingerprints& fingerprints)
{
    fingerprints = ScanFingerprints{};
    for (DeviceRegistry* registry : registries.items) registry->Clear();
    for (const ScannedIds& ids : scanned)
        if (DeviceRegistry* registry = registries[ids.bus])
            RecordIds(ids.bus, ids.vendorId, ids.deviceId, ids.installed, *registry, fingerprints);
    ComputeFingerprints(fingerprints);
}

ScanRecords::ScanRecords(const std::vector<ScannedIds>& scanned)
{
    BusRegistries registries;
    for (const BusRow& bus : BusTable) registries[bus.kind] = &registries_[bus.kind].emplace(bus.kind);
    RecordScanned(scanned, registries, fingerprints_);
}

PerBus<const DeviceRegistry*> ScanRecords::Registries() const
{
    PerBus<const DeviceRegistry*> registries;
    for (const BusRow& bus : BusTable) registries[bus.kind] = &*registries_[bus.kind];
    return registries;
}
