#include "report/win/save_text_report.h"

#include <commdlg.h>

#include "catalogue/device_registry.h"
#include "lang/texts/text_ids.h"
#include "report/text_report.h"
#include "report/win/replace_file.h"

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

}  // namespace

void SaveTextReport(HWND owner, HINSTANCE instance, const char* caption, const ReportSources& sources)
{
    if (sources.registries.All([](const DeviceRegistry* r) { return r->groupCount == 0; })) {
        MessageBoxA(owner, sources.text(IDS_NOTHING_DETECTED), caption, MB_ICONINFORMATION);
        return;
    }

    char path[SaveFileNameSize] = "";
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.hInstance = instance;
    dialog.lpstrFilter = SaveFilter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = SaveFileNameSize;
    dialog.lpstrTitle = sources.text(IDS_SAVE_TITLE);
    dialog.lpstrDefExt = "txt";
    dialog.Flags = SaveDialogFlags;
    if (!GetSaveFileNameA(&dialog)) return;  // cancelled or failed: no message

    // A full disk, a refused folder or a failed replace leaves the previous
    // report as it was; only a complete file is announced as saved.
    if (ReplaceFileWhole(WideFromAnsi(path), FormatTextReport(BuildReportLines(sources))))
        MessageBoxA(owner, sources.text(IDS_SAVED), caption, MB_ICONINFORMATION | MB_TASKMODAL);
    else
        MessageBoxA(owner, sources.text(IDS_SAVE_FAILED), caption, MB_ICONERROR | MB_TASKMODAL);
}
