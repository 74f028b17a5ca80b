#include "app/app_state.h"

#include "catalogue/device_registry.h"
#include "lang/language_manager.h"

void ReleaseState(AppState& state)
{
    for (DeviceRegistry** registry : {&state.pciRegistry, &state.usbRegistry}) {
        if (!*registry) continue;
        (*registry)->Clear();
        delete *registry;
        *registry = nullptr;
    }
    if (state.language) state.language->Release();
    state.language = nullptr;
}

ReportSources ReportSourcesOf(const AppState& state)
{
    ReportSources sources;
    sources.appTitle = state.title;
    sources.pciRegistry = state.pciRegistry;
    sources.usbRegistry = state.usbRegistry;
    sources.fingerprints = &state.fingerprints;
    sources.text = [&state](int id) { return state.language ? state.language->GetString(id) : nullptr; };
    sources.environment = ProcessEnvironment;  // the runtime's copy of the environment
    return sources;
}
