// The device properties the program asks the device-setup service for by
// key, as Microsoft's devpkey.h and pciprop.h give them; written out here
// once because Debian's headers declare some only for newer targets and
// lack the PCI ones.
#pragma once
#include <windows.h>
#include <devpropdef.h>

constexpr GUID DeviceKeys = {0x4340a6c5, 0x93fa, 0x4706, {0x97, 0x2c, 0x7b, 0x64, 0x80, 0x08, 0xa5, 0xa7}};
constexpr GUID LocationKeys = {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}};
constexpr GUID BusKeys = {0x540b947e, 0x8b40, 0x45bc, {0xa8, 0xa2, 0x6a, 0x0b, 0x89, 0x4c, 0xbd, 0xa2}};
constexpr GUID DriverKeys = {0xa8b865dd, 0x2e3d, 0x4094, {0xad, 0x97, 0xe5, 0x93, 0xa7, 0x0c, 0x75, 0xd6}};
constexpr GUID PciDeviceKeys = {0x3ab22e31, 0x8264, 0x4b4e, {0x9a, 0xf5, 0xa8, 0xd2, 0xd8, 0xe3, 0x3e, 0x62}};

constexpr DEVPROPKEY ProblemCodeKey = {DeviceKeys, 3};          // DEVPKEY_Device_ProblemCode
constexpr DEVPROPKEY ParentKey = {DeviceKeys, 8};               // DEVPKEY_Device_Parent
constexpr DEVPROPKEY LocationInfoKey = {LocationKeys, 15};      // DEVPKEY_Device_LocationInfo
constexpr DEVPROPKEY LocationPathsKey = {LocationKeys, 37};     // DEVPKEY_Device_LocationPaths
constexpr DEVPROPKEY NumaNodeKey = {BusKeys, 3};                // DEVPKEY_Device_Numa_Node
constexpr DEVPROPKEY BusReportedDescKey = {BusKeys, 4};         // DEVPKEY_Device_BusReportedDeviceDesc
constexpr DEVPROPKEY DriverDateKey = {DriverKeys, 2};           // DEVPKEY_Device_DriverDate
constexpr DEVPROPKEY DriverVersionKey = {DriverKeys, 3};        // DEVPKEY_Device_DriverVersion
constexpr DEVPROPKEY DriverProviderKey = {DriverKeys, 9};       // DEVPKEY_Device_DriverProvider
constexpr DEVPROPKEY CurrentLinkSpeedKey = {PciDeviceKeys, 9};  // DEVPKEY_PciDevice_CurrentLinkSpeed
constexpr DEVPROPKEY CurrentLinkWidthKey = {PciDeviceKeys, 10}; // DEVPKEY_PciDevice_CurrentLinkWidth
constexpr DEVPROPKEY MaxLinkSpeedKey = {PciDeviceKeys, 11};     // DEVPKEY_PciDevice_MaxLinkSpeed
constexpr DEVPROPKEY MaxLinkWidthKey = {PciDeviceKeys, 12};     // DEVPKEY_PciDevice_MaxLinkWidth
