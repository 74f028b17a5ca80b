// Adler-32, the fold, and the fingerprints of small machines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "discovery/hardware_id.h"

namespace {

TEST(Adler32, KnownValues)
{
    const uint8_t zeros[4] = {};
    EXPECT_EQ(Adler32(zeros, 4), 0x00040001u);
    EXPECT_EQ(Adler32(nullptr, 0), 1u);
    const char* wiki = "Wikipedia";
    EXPECT_EQ(Adler32(reinterpret_cast<const uint8_t*>(wiki), std::strlen(wiki)), 0x11E60398u);
    // Long input exercises the modulus on both sums.
    std::string ff(100000, '\xFF');
    uint32_t a = 1, b = 0;
    for (unsigned char c : ff) { a = (a + c) % 65521; b = (b + a) % 65521; }
    EXPECT_EQ(Adler32(reinterpret_cast<const uint8_t*>(ff.data()), ff.size()), (b << 16) | a);
}

TEST(FoldAccumulator, WorkedValuesAndWrap)
{
    EXPECT_EQ(FoldAccumulator(0, 0x8086), 0x039C0107u);
    EXPECT_EQ(FoldAccumulator(0x039C0107, 0x8086), 0x04F601AEu);
    EXPECT_EQ(FoldAccumulator(0, 0), 0x00040001u);
    // The sum wraps modulo 2^32 before the checksum.
    EXPECT_EQ(FoldAccumulator(0xFFFFFFFF, 1), FoldAccumulator(0, 0));
    // Little-endian byte order, whatever the host: 0x01000000 puts its 1 last.
    const uint8_t bytes[4] = {0, 0, 0, 1};
    EXPECT_EQ(FoldAccumulator(0, 0x01000000), Adler32(bytes, 4));
}

struct MachineCase {
    const char* name;
    std::vector<const char*> pci;
    std::vector<const char*> usb;
    uint32_t pciFingerprint;
    uint32_t usbFingerprint;
    uint32_t machineFingerprint;
};

TEST(Fingerprints, WorkedMachines)
{
    const MachineCase cases[] = {
        {"no devices", {}, {}, 0x00100006, 0x00100006, 0x0110006A},
        {"one 8086:1237", {"PCI\\VEN_8086&DEV_1237"}, {}, 0x04B60169, 0x00100006, 0x010C005B},
        {"listed twice", {"PCI\\VEN_8086&DEV_1237", "PCI\\VEN_8086&DEV_1237&SUBSYS_00000000"}, {},
         0x01990079, 0x00100006, 0x00C8004A},
    };
    for (const MachineCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRegistry pci(DeviceKind::Pci), usb(DeviceKind::Usb);
        ScanFingerprints f{};
        for (const char* id : c.pci) RecordDevice(DeviceKind::Pci, id, true, pci, f);
        for (const char* id : c.usb) RecordDevice(DeviceKind::Usb, id, true, usb, f);
        ComputeFingerprints(f);
        EXPECT_EQ(f.pciFingerprint, c.pciFingerprint);
        EXPECT_EQ(f.usbFingerprint, c.usbFingerprint);
        EXPECT_EQ(f.machineFingerprint, c.machineFingerprint);
    }
}

TEST(Fingerprints, DependOnListingOrder)
{
    auto scan = [](std::initializer_list<const char*> ids) {
        DeviceRegistry usb(DeviceKind::Usb);
        ScanFingerprints f{};
        for (const char* id : ids) RecordDevice(DeviceKind::Usb, id, true, usb, f);
        ComputeFingerprints(f);
        return f.usbFingerprint;
    };
    EXPECT_NE(scan({"USB\\VID_046D&PID_C52B", "USB\\VID_8087&PID_0024"}),
              scan({"USB\\VID_8087&PID_0024", "USB\\VID_046D&PID_C52B"}));
}

}  // namespace
