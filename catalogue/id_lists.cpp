#include "catalogue/id_lists.h"

IdListFacts ListFacts(DeviceKind kind)
{
    if (kind == DeviceKind::Pci) return {"PCI", PciIdsVersion, PciIdsDate, PciVendorCount, PciDeviceCount};
    return {"USB", UsbIdsVersion, UsbIdsDate, UsbVendorCount, UsbDeviceCount};
}

std::string ListVersionText(DeviceKind kind)
{
    const IdListFacts facts = ListFacts(kind);
    return std::string(facts.bus) + " " + facts.version + " (" + facts.date + ")";
}
