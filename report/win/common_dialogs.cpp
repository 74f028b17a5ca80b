#include "report/win/common_dialogs.h"

#include <objbase.h>

void PrepareCommonDialogs()
{
    // Dialogs open on the window's thread only, so a plain flag will do.
    static bool started = false;
    if (started) return;
    // A thread that already runs COM in another way keeps it (the dialogs
    // work there too), so the answer does not matter.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    started = true;
}
