// The registries and fingerprints of a scan, derived in one place from the
// identifiers its reader saw, whichever platform read them: the Linux scan
// from its device records, the Windows documents from the device nodes the
// record reader walked. The order matters: each fingerprint folds the
// identifiers in the order given.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "catalogue/device_registry.h"
#include "discovery/fingerprint.h"

// One device node as it enters the registries and fingerprints.
struct ScannedIds {
    DeviceKind bus = DeviceKind::Pci;
    uint32_t vendorId = 0, deviceId = 0;
    bool installed = false;
};

// Zeroes the fingerprints, clears both registries, records every entry in
// order (RecordIds: vendor 0 records nothing) and computes the three
// fingerprints.
void RecordScanned(const std::vector<ScannedIds>& scanned, const BusRegistries& registries,
                   ScanFingerprints& fingerprints);

// The registries and fingerprints of a scan, as the report, the documents
// and the metrics show them, held for the documents' life.
class ScanRecords {
public:
    explicit ScanRecords(const std::vector<ScannedIds>& scanned);
    ScanRecords(const ScanRecords&) = delete;
    ScanRecords& operator=(const ScanRecords&) = delete;
    PerBus<const DeviceRegistry*> Registries() const;
    const ScanFingerprints& Fingerprints() const { return fingerprints_; }

private:
    PerBus<std::optional<DeviceRegistry>> registries_;
    ScanFingerprints fingerprints_{};
};
