// The main dialog's side of a scan: the status in the title, the tree and
// the fingerprint label around one scan of both buses.
#pragma once
#include <windows.h>

#include "app/app_state.h"

// Empties tree and registries, enumerates PCI then USB, computes the
// fingerprints, fills the tree and writes the machine fingerprint into
// control 1017. The window title carries a status text meanwhile.
void ScanDevices(HWND dialog, AppState& state);

// Fills the state's tree from both registries and the fingerprints: one root
// per bus that has a vendor group, its groups, and their devices, in
// registry order.
void PopulateTree(AppState& state);

// Main window title: the state's title alone for an empty or null text,
// otherwise "title: text".
void SetTitleSuffix(const AppState& state, const char* text);
