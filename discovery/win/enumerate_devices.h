// The present PCI and USB devices, from the Windows device-setup service,
// recorded into the registries and fingerprints it is handed. Knows nothing
// of windows: the main dialog and the run without a window both scan here.
#pragma once
#include <windows.h>
#include <setupapi.h>

#include "catalogue/device_registry.h"
#include "discovery/fingerprint.h"
#include "platform/owned.h"

// A device information set, destroyed with its owner.
using OwnedDeviceSet = Owned<HDEVINFO, SetupDiDestroyDeviceInfoList>;

// One property of one device, by the grow-and-retry rule: a zero-filled
// buffer (LocalAlloc) twice the size the service asks for, so the data is
// always followed by zero bytes. Null when the read fails, or when the
// service asks for more than 1 MiB; dataSize receives the size of the data.
LocalBuffer<BYTE> ReadDeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* dataSize);

// A text property read with the wide call, so no code page stands between
// the service and the UTF-8 result: up to its first NUL. Empty when the read
// fails or the text is empty.
std::string ReadDeviceText(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property);

// Records every present device of kind into registry and fingerprints. True
// when the enumeration ran to its end; false when it could not start or
// stopped early (what was recorded before stays). No property beyond the
// hardware IDs and install state is asked for: what documents show of each
// device is read device by device (ListDeviceRecords).
bool EnumerateDevices(DeviceKind kind, DeviceRegistry& registry, ScanFingerprints& fingerprints);

// One scan of both buses, as every refresh of the window and the report
// without a window make it: the fingerprints zeroed, the PCI registry
// emptied and refilled, then the USB one, then the three fingerprints
// computed. Says, for each bus, whether its enumeration ran to its end.
PerBus<bool> ScanBuses(const BusRegistries& registries, ScanFingerprints& fingerprints);
