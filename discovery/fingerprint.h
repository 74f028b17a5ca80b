// Adler-32 accumulators and the three fingerprints of a scan.
#pragma once
#include <cstddef>
#include <cstdint>

#include "catalogue/id_tables.h"

struct ScanFingerprints {
    uint32_t pciVendorAccumulator;
    uint32_t pciDeviceAccumulator;
    uint32_t usbVendorAccumulator;
    uint32_t usbDeviceAccumulator;
    uint32_t pciFingerprint;
    uint32_t usbFingerprint;
    uint32_t machineFingerprint;
};

// The zlib checksum (RFC 1950) of length bytes.
uint32_t Adler32(const uint8_t* data, size_t length);

// Adler-32 of the four bytes, least significant first, of
// (accumulator + value) mod 2^32; the same on any host byte order.
uint32_t FoldAccumulator(uint32_t accumulator, uint32_t value);

// Fills the three fingerprints from the four accumulators.
void ComputeFingerprints(ScanFingerprints& fingerprints);

// The fingerprint of one bus (after ComputeFingerprints).
uint32_t BusFingerprint(const ScanFingerprints& fingerprints, DeviceKind kind);
// Folds one device's identifiers into its bus's two accumulators; false for
// a kind that names no bus.
bool FoldIds(ScanFingerprints& fingerprints, DeviceKind kind, uint32_t vendorId, uint32_t deviceId);
