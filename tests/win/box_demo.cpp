// Shows the about or the information box as the program fills it, for
// screenshots:  box_demo about|info DIST_DIR MARKER_DIR
// The real texts come from the language library of DIST_DIR, the icon from
// the program there. When the box is up, MARKER_DIR\ready receives its screen
// rectangle ("x y width height"); the box closes once MARKER_DIR\done exists.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "app/app_state.h"
#include "app/boxes.h"
#include "lang/language_manager.h"
#include "lang/texts/text_ids.h"
#include "platform/sennet.h"

namespace {

std::string markerDir;

BOOL CALLBACK FindBox(HWND window, LPARAM found)
{
    char className[16];
    GetClassNameA(window, className, sizeof className);
    if (strcmp(className, "#32770") == 0 && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK Watch(HWND, UINT, UINT_PTR, DWORD)
{
    static bool reported = false;
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    if (box == nullptr) return;
    if (!reported) {
        RECT rect;
        GetWindowRect(box, &rect);
        FILE* ready = fopen((markerDir + "\\ready").c_str(), "w");
        if (ready != nullptr) {
            fprintf(ready, "%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
            fclose(ready);
        }
        reported = true;
    }
    if (GetFileAttributesA((markerDir + "\\done").c_str()) != INVALID_FILE_ATTRIBUTES)
        PostMessageA(box, WM_COMMAND, IDOK, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: box_demo about|info DIST_DIR MARKER_DIR\n");
        return 2;
    }
    markerDir = argv[3];
    if (!SennetInitialize(SennetVersionMajor, SennetVersionMinor, 0, 0) ||
        !SennetEnableFeatures(SennetFeatureUserInterface))
        return 1;
    wchar_t distDir[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, argv[2], -1, distDir, MAX_PATH);
    std::unique_ptr<CLanguageManager, ReleaseReference> language(new CLanguageManager(distDir, L"lang"));
    if (!language->IsLoaded()) return 1;
    const std::string program = std::string(argv[2]) + "\\Halvane64.exe";
    HMODULE resources = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    HICON icon = static_cast<HICON>(LoadImageA(resources, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, 48, 48, 0));
    HWND owner = CreateWindowExA(0, "STATIC", APP_PRODUCT_NAME " v" APP_VERSION_TEXT, WS_OVERLAPPED, 0, 0, 10, 10,
                                 nullptr, nullptr, nullptr, nullptr);
    SetTimer(nullptr, 0, 100, Watch);

    // The program's own operations fill the records from its state.
    AppState state;
    state.instance = GetModuleHandleA(nullptr);
    state.icon48 = icon;
    snprintf(state.name, sizeof state.name, "%s", APP_PRODUCT_NAME);
    state.language = std::move(language);
    if (strcmp(argv[1], "about") == 0)
        ShowAboutBox(owner, state);
    else
        ShowInfoBox(owner, state);
    return 0;
}
