/*
 * Tears down an AppState in a fixed order and lends its registries and texts to scans and reports
 * as raw pointers.
 */
#include "app/app_state.h"

void ReleaseState(AppState& state)
{
    state.pciRegistry.reset();
    state.usbRegistry.reset();
    state.language.reset();
}

BusRegistries AppRegistries(const AppState& state)
{
    return {{state.pciRegistry.get(), state.usbRegistry.get()}};
}

ReportSources ReportSourcesOf(const AppState& state)
{
    ReportSources sources;
    sources.appTitle = state.title;
    for (const BusRow& bus : BusTable) sources.registries[bus.kind] = AppRegistries(state)[bus.kind];
    sources.fingerprints = &state.fingerprints;
    // Captures state by reference and yields null until a language manager is loaded.
    sources.text = [&state](int id) { return state.language ? state.language->GetString(id) : nullptr; };
    sources.environment = ProcessEnvironment;  // the runtime's copy of the environment
    return sources;
}
