#include "catalogue/bus_table.h"

const BusRow BusTable[BusCount] = {
    {DeviceKind::Pci, "PCI", "pci", PciVendorTable, &PciVendorCount, PciDeviceTable, &PciDeviceCount, PciIdsVersion,
     PciIdsDate, "ven", "dev", "PCI", "bus/pci/devices", "vendor", "device"},
    {DeviceKind::Usb, "USB", "usb", UsbVendorTable, &UsbVendorCount, UsbDeviceTable, &UsbDeviceCount, UsbIdsVersion,
     UsbIdsDate, "vid", "pid", "USB", "bus/usb/devices", "idVendor", "idProduct"},
};

const BusRow* FindBus(DeviceKind kind)
{
    for (const BusRow& row : BusTable)
        if (row.kind == kind) return &row;
    return nullptr;
}
