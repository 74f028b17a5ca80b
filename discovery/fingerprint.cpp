#include "discovery/fingerprint.h"

uint32_t Adler32(const uint8_t* data, size_t length)
{
    const uint32_t mod = 65521;
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < length; ++i) {
        a = (a + data[i]) % mod;
        b = (b + a) % mod;
    }
    return (b << 16) | a;
}

uint32_t FoldAccumulator(uint32_t accumulator, uint32_t value)
{
    uint32_t sum = accumulator + value;
    const uint8_t bytes[4] = {uint8_t(sum), uint8_t(sum >> 8), uint8_t(sum >> 16), uint8_t(sum >> 24)};
    return Adler32(bytes, sizeof bytes);
}

void ComputeFingerprints(ScanFingerprints& f)
{
    f.pciFingerprint = FoldAccumulator(FoldAccumulator(0, f.pciVendorAccumulator), f.pciDeviceAccumulator);
    f.usbFingerprint = FoldAccumulator(FoldAccumulator(0, f.usbVendorAccumulator), f.usbDeviceAccumulator);
    f.machineFingerprint = FoldAccumulator(FoldAccumulator(0, f.pciFingerprint), f.usbFingerprint);
}

uint32_t BusFingerprint(const ScanFingerprints& f, DeviceKind kind)
{
    return kind == DeviceKind::Pci ? f.pciFingerprint : f.usbFingerprint;
}

bool FoldIds(ScanFingerprints& f, DeviceKind kind, uint32_t vendorId, uint32_t deviceId)
{
    uint32_t* vendor = kind == DeviceKind::Pci ? &f.pciVendorAccumulator
                       : kind == DeviceKind::Usb ? &f.usbVendorAccumulator
                                                 : nullptr;
    if (!vendor) return false;
    uint32_t* device = kind == DeviceKind::Pci ? &f.pciDeviceAccumulator : &f.usbDeviceAccumulator;
    *vendor = FoldAccumulator(*vendor, vendorId);
    *device = FoldAccumulator(*device, deviceId);
    return true;
}
