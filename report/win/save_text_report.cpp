#include "report/win/save_text_report.h"

#include <commdlg.h>

#include "app/app_globals.h"
#include "catalogue/device_registry.h"
#include "lang/language_manager.h"
#include "lang/texts/text_ids.h"
#include "report/text_report.h"
#include "report/win/report_sources.h"

namespace {

// Pairs of filter name and pattern, ended by an empty string.
const char SaveFilter[] = "Normal Text file (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";

const char* Text(int id)
{
    return appLanguage->GetString(id);
}

}  // namespace

void SaveTextReport(HWND owner)
{
    if (appPciRegistry->groupCount == 0 && appUsbRegistry->groupCount == 0) {
        MessageBoxA(owner, Text(IDS_NOTHING_DETECTED), appName, MB_ICONINFORMATION);
        return;
    }

    char path[SaveFileNameSize] = "";
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.hInstance = appInstance;
    dialog.lpstrFilter = SaveFilter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = SaveFileNameSize;
    dialog.lpstrTitle = Text(IDS_SAVE_TITLE);
    dialog.lpstrDefExt = "txt";
    dialog.Flags = SaveDialogFlags;
    if (!GetSaveFileNameA(&dialog)) return;  // cancelled or failed: no message

    // A full disk or a vanished device shows up as a failed write or close;
    // the file is then incomplete and must not be announced as saved.
    if (SaveTextReportFile(path, CurrentReportLines()) == TextReportResult::Written)
        MessageBoxA(owner, Text(IDS_SAVED), appName, MB_ICONINFORMATION | MB_TASKMODAL);
    else
        MessageBoxA(owner, Text(IDS_SAVE_OPEN_FAILED), appName, MB_ICONERROR | MB_TASKMODAL);
}
