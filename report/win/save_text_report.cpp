#include "report/win/save_text_report.h"

#include <commdlg.h>

#include "app/app_globals.h"
#include "catalogue/device_registry.h"
#include "lang/language_manager.h"
#include "lang/texts/text_ids.h"
#include "report/text_report.h"
#include "report/win/replace_file.h"
#include "report/win/report_sources.h"

namespace {

// Pairs of filter name and pattern, ended by an empty string.
const char SaveFilter[] = "Normal Text file (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";

// The dialog's path, in the program's code page, for the wide file calls.
std::wstring WideFromAnsi(const char* text)
{
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length) - 1);
    return wide;
}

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

    // A full disk, a refused folder or a failed replace leaves the previous
    // report as it was; only a complete file is announced as saved.
    if (ReplaceFileWhole(WideFromAnsi(path), FormatTextReport(CurrentReportLines())))
        MessageBoxA(owner, Text(IDS_SAVED), appName, MB_ICONINFORMATION | MB_TASKMODAL);
    else
        MessageBoxA(owner, Text(IDS_SAVE_FAILED), appName, MB_ICONERROR | MB_TASKMODAL);
}
