#include "app/device_scan.h"

#include <cstdio>
#include <cstring>

#include "app/app_globals.h"
#include "catalogue/device_registry.h"
#include "discovery/win/enumerate_devices.h"
#include "lang/language_manager.h"
#include "lang/texts/text_ids.h"
#include "ui/tree_control.h"

namespace {

void PopulateBus(DeviceRegistry* registry, const char* rootFormat, uint32_t fingerprint)
{
    if (registry->groupCount == 0) return;
    char label[512];
    snprintf(label, sizeof label, rootFormat, fingerprint);
    HTREEITEM root = appTree->InsertItem(label, nullptr, nullptr);
    HTREEITEM groupItem = nullptr;
    WalkRegistry(
        *registry,
        [&](const VendorGroup& group) {
            snprintf(label, sizeof label, "%s - [0x%04x]", group.name, group.vendorId);
            groupItem = appTree->InsertItem(label, root, nullptr);
        },
        [&](const VendorGroup&, const DeviceNode& node) {
            snprintf(label, sizeof label, "%s - [0x%04x]", node.name, node.deviceId);
            appTree->InsertItem(label, groupItem, &node);
        });
}

}  // namespace

void SetTitleSuffix(const char* text)
{
    char title[128] = {};
    if (!text || !*text) snprintf(title, sizeof title, "%s", appTitle);
    else snprintf(title, sizeof title, "%s: %s", appTitle, text);
    SendMessageA(appMainWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title));
}

void PopulateTree()
{
    PopulateBus(appPciRegistry, "PCI  (0x%x)", appScanFingerprints.pciFingerprint);
    PopulateBus(appUsbRegistry, "USB  (0x%x)", appScanFingerprints.usbFingerprint);
}

void ScanDevices(HWND dialog)
{
    SetTitleSuffix(appLanguage->GetString(IDS_SCANNING));
    appTree->SetDrawing(false);
    appTree->Clear();
    ScanBuses(*appPciRegistry, *appUsbRegistry, appScanFingerprints);  // a bus that failed has no root in the tree
    PopulateTree();
    appTree->SetDrawing(true);

    char text[128];
    const char* label = appLanguage->GetString(IDS_MACHINE_FINGERPRINT);
    snprintf(text, sizeof text, "%s: 0x%x", label ? label : "(null)", appScanFingerprints.machineFingerprint);
    SetDlgItemTextA(dialog, IDC_FINGERPRINT, text);
    SetTitleSuffix("");
}
