// Ordinals 2 and 11: the program asks at start-up whether the library serves
// its interface version and the features it needs.
#include <windows.h>

#include <commctrl.h>

#include "platform/sennet.h"

namespace {
bool initialized = false;
}

extern "C" int SENNET_API SennetInitialize(int versionMajor, int versionMinor, int, int)
{
    // Same major version, and no newer minor version than this library knows.
    initialized = versionMajor == SennetVersionMajor && versionMinor >= 0 && versionMinor <= SennetVersionMinor;
    return initialized ? 1 : 0;
}

extern "C" int SENNET_API SennetEnableFeatures(int features)
{
    if (!initialized || (features & ~SennetFeatureUserInterface) != 0) return 0;
    if (features & SennetFeatureUserInterface) {
        // The boxes use buttons and statics; the tree look needs the tree class.
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_STANDARD_CLASSES | ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&classes);
    }
    return 1;
}
