/*
 * Runs one scan for the main dialog: drawing off, tree emptied, both buses enumerated into the
 * registries, tree refilled, then the machine fingerprint shown, with a status in the title
 * meanwhile.
 */
#include "app/device_scan.h"

#include <cstdio>
#include <cstring>

#include "catalogue/device_registry.h"
#include "discovery/win/enumerate_devices.h"
#include "lang/language_manager.h"
#include "lang/texts/text_ids.h"
#include "ui/tree_control.h"

namespace {

void PopulateBus(TreeControl& tree, const DeviceRegistry* registry, const char* rootFormat, uint32_t fingerprint)
{
    // A registry with no groups gets no root at all.
    if (registry->groupCount == 0) return;
    char label[512];
    snprintf(label, sizeof label, rootFormat, fingerprint);
    HTREEITEM root = tree.InsertItem(label, nullptr, nullptr);
    HTREEITEM groupItem = nullptr;
    // Each device goes under the group inserted last, so the walk must report a group before its
    // devices; the node's address becomes the item's data.
    WalkRegistry(
        *registry,
        [&](const VendorGroup& group) {
            snprintf(label, sizeof label, "%s - [0x%04x]", group.name, group.vendorId);
            groupItem = tree.InsertItem(label, root, nullptr);
        },
        [&](const VendorGroup&, const DeviceNode& node) {
            snprintf(label, sizeof label, "%s - [0x%04x]", node.name, node.deviceId);
            tree.InsertItem(label, groupItem, &node);
        });
}

}  // namespace

void SetTitleSuffix(const AppState& state, const char* text)
{
    char title[128] = {};
    // The 128-byte buffer truncates a long title; with title "Halvane v24.04" and text "x" the
    // caption reads "Halvane v24.04: x".
    if (!text || !*text) snprintf(title, sizeof title, "%s", state.title);
    else snprintf(title, sizeof title, "%s: %s", state.title, text);
    SendMessageA(state.mainWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title));
}

void PopulateTree(AppState& state)
{
    for (const BusRow& bus : BusTable)
        PopulateBus(*state.tree, AppRegistries(state)[bus.kind], (std::string(bus.shownName) + "  (0x%x)").c_str(),
                    BusFingerprint(state.fingerprints, bus.kind));
}

void ScanDevices(HWND dialog, AppState& state)
{
    SetTitleSuffix(state, state.language->GetString(IDS_SCANNING));
    state.tree->SetDrawing(false);
    // Clearing before the scan means no tree item still points at a node of a registry being
    // refilled.
    state.tree->Clear();
    // A bus that failed has no root in the tree.
    ScanBuses(AppRegistries(state), state.fingerprints);
    PopulateTree(state);
    state.tree->SetDrawing(true);

    char text[128];
    const char* label = state.language->GetString(IDS_MACHINE_FINGERPRINT);
    snprintf(text, sizeof text, "%s: 0x%x", label ? label : "(null)", state.fingerprints.machineFingerprint);
    SetDlgItemTextA(dialog, IDC_FINGERPRINT, text);
    SetTitleSuffix(state, "");
}
