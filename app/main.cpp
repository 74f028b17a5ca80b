// Entry point: prepares the process, starts the support library, loads the
// language library and runs the main dialog modally.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlwapi.h>

#include <cstdio>

#include "app/app_globals.h"
#include "app/main_dialog.h"
#include "app/run_without_window.h"
#include "lang/language_manager.h"
#include "lang/texts/text_ids.h"
#include "platform/sennet.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // Before any library is loaded: never from the current directory.
    SetDllDirectoryA("");
    GetModuleFileNameA(nullptr, appDirectory, sizeof appDirectory);
    PathRemoveFileSpecA(appDirectory);
    snprintf(appTitle, sizeof appTitle, "%s v%s", APP_PRODUCT_NAME, APP_VERSION_TEXT);
    snprintf(appName, sizeof appName, "%s", APP_PRODUCT_NAME);
    appInstance = instance;

    // With options the program writes its reports and shows no window.
    const CommandLine commandLine = ParseCommandLine(CommandLineArguments());
    if (commandLine.action != CommandLineAction::Window) return RunWithoutWindow(commandLine);

    INITCOMMONCONTROLSEX controls = {sizeof controls, 0xFFFF};
    InitCommonControlsEx(&controls);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // A refusal by the support library ends the program without a word.
    if (!SennetInitialize(SennetVersionMajor, SennetVersionMinor, 0, 0)) return 0;
    if (!SennetEnableFeatures(SennetFeatureUserInterface)) return 0;

    appLanguage = new CLanguageManager(appDirectory, "lang");
    if (appLanguage->IsLoaded())
        return static_cast<int>(DialogBoxParamA(appInstance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDialogProc, 0));
    MessageBoxA(nullptr, "LANGUAGE NOT FOUND!\nPlease re-install the program\n\nAbort", appName, MB_ICONERROR);
    return 0;
}
