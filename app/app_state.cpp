#include "app/app_state.h"

void ReleaseState(AppState& state)
{
    state.pciRegistry.reset();
    state.usbRegistry.reset();
    state.language.reset();
}

ReportSources ReportSourcesOf(const AppState& state)
{
    ReportSources sources;
    sources.appTitle = state.title;
    sources.pciRegistry = state.pciRegistry.get();
    sources.usbRegistry = state.usbRegistry.get();
    sources.fingerprints = &state.fingerprints;
    sources.text = [&state](int id) { return state.language ? state.language->GetString(id) : nullptr; };
    sources.environment = ProcessEnvironment;  // the runtime's copy of the environment
    return sources;
}
