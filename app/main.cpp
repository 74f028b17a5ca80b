// Entry point: prepares the process, starts the support library, loads the
// language library and runs the main dialog modally.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <cstdio>

#include "app/app_state.h"
#include "app/main_dialog.h"
#include "app/run_without_window.h"
#include "lang/language_manager.h"
#include "lang/program_path.h"
#include "lang/texts/text_ids.h"
#include "platform/sennet.h"

namespace {

// The program runs elevated and is unpacked wherever its user puts it, often
// beside whatever a download left there: a library loaded by name must come
// from the system folder, never from the program's folder or the current
// directory. Sennet and the language libraries are loaded by full path.
// Windows without SetDefaultDllDirectories (before 8 without its update)
// still starts; there the current directory at least is left out.
void RestrictLibrarySearch()
{
    using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
    const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetDllDirectoryA("");
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // Before anything else, before any library is loaded by name.
    RestrictLibrarySearch();
    AppState state;
    state.directory = ProgramFolder();
    snprintf(state.title, sizeof state.title, "%s v%s", APP_PRODUCT_NAME, APP_VERSION_TEXT);
    snprintf(state.name, sizeof state.name, "%s", APP_PRODUCT_NAME);
    state.instance = instance;

    // With options the program writes its reports and shows no window.
    const CommandLine commandLine = ParseCommandLine(CommandLineArguments());
    if (commandLine.action != CommandLineAction::Window) return RunWithoutWindow(state, commandLine);

    INITCOMMONCONTROLSEX controls = {sizeof controls, 0xFFFF};
    InitCommonControlsEx(&controls);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // A refusal by the support library ends the program without a word.
    if (!SennetInitialize(SennetVersionMajor, SennetVersionMinor, 0, 0)) return 0;
    if (!SennetEnableFeatures(SennetFeatureUserInterface)) return 0;

    state.language.reset(new CLanguageManager(state.directory, L"lang"));
    if (state.language->IsLoaded())
        return static_cast<int>(DialogBoxParamA(state.instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDialogProc,
                                                reinterpret_cast<LPARAM>(&state)));
    MessageBoxA(nullptr, "LANGUAGE NOT FOUND!\nPlease re-install the program\n\nAbort", state.name, MB_ICONERROR);
    return 0;
}
