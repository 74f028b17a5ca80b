// Ordinals 3 and 4: the about and information boxes. Both are modal dialogs
// built from an in-memory template and laid out in WM_INITDIALOG from the
// message font's metrics: a white content area with the icon on the left and
// the texts beside it, and a footer with the OK button. Missing (null) texts
// are left out.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/owned.h"
#include "platform/sennet.h"
#include "support/support.h"

namespace {

enum class Style { Title, Bold, Normal, Quiet };

struct BoxLine {
    std::string text;
    Style style;
    int gapBefore;  // in tenths of a text line
};

struct BoxContent {
    std::string caption;
    HICON icon;
    std::vector<BoxLine> lines;
};

// Child control ids inside a box; the texts count up from BoxFirstText.
enum : int { BoxIcon = 100, BoxFooterLine = 101, BoxFirstText = 200 };

struct BoxState {
    const BoxContent* content;
    int footerTop;  // client y where the grey footer begins
    HBRUSH white;
};

HFONT FontOf(Style style)
{
    switch (style) {
    case Style::Title: return TitleFont();
    case Style::Bold: return BoldMessageFont();
    default: return MessageFont();
    }
}

SIZE MeasureText(HDC dc, const std::string& text, Style style, int width)
{
    const SelectedObject font(dc, FontOf(style));
    RECT rect{0, 0, width, 0};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS | DT_EDITCONTROL);
    return {rect.right, rect.bottom};
}

HWND AddChild(HWND box, const char* className, const char* text, DWORD style, int id, int x, int y, int width,
              int height, HFONT font)
{
    HWND child = CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, box,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), SupportModule(), nullptr);
    if (child != nullptr && font != nullptr) SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

// Lays the box out and sizes it, centred over its owner.
void BuildBox(HWND box, BoxState* state)
{
    const BoxContent& content = *state->content;
    SetWindowTextA(box, content.caption.c_str());

    const WindowDC boxDC(box);
    HDC dc = boxDC.get();
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };
    TEXTMETRICA metrics;
    {
        const SelectedObject font(dc, MessageFont());
        GetTextMetricsA(dc, &metrics);
    }
    const int lineHeight = metrics.tmHeight;

    const int margin = scaled(16);
    const int iconSize = scaled(48);
    const int textLeft = content.icon != nullptr ? margin + iconSize + margin : margin;
    const int textWidth = scaled(360);

    if (content.icon != nullptr) {
        HWND icon = AddChild(box, "STATIC", nullptr, SS_ICON | SS_REALSIZECONTROL, BoxIcon, margin, margin,
                             iconSize, iconSize, nullptr);
        SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(content.icon), 0);
    }

    int y = margin;
    int id = BoxFirstText;
    for (const BoxLine& line : content.lines) {
        if (id != BoxFirstText) y += lineHeight * line.gapBefore / 10;
        SIZE size = MeasureText(dc, line.text, line.style, textWidth);
        AddChild(box, "STATIC", line.text.c_str(), SS_LEFT | SS_NOPREFIX, id++, textLeft, y, textWidth,
                 size.cy, FontOf(line.style));
        y += size.cy;
    }
    if (content.icon != nullptr && y < margin + iconSize) y = margin + iconSize;

    const int clientWidth = textLeft + textWidth + margin;
    state->footerTop = y + margin;
    const int buttonWidth = scaled(88);
    const int buttonHeight = scaled(26);
    const int footerPadding = scaled(11);
    AddChild(box, "STATIC", nullptr, SS_ETCHEDHORZ, BoxFooterLine, 0, state->footerTop, clientWidth, 2, nullptr);
    HWND ok = AddChild(box, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK,
                       clientWidth - margin - buttonWidth, state->footerTop + footerPadding, buttonWidth,
                       buttonHeight, MessageFont());
    const int clientHeight = state->footerTop + footerPadding + buttonHeight + footerPadding;

    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrA(box, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(box, GWL_EXSTYLE)));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;

    // Centred over the owner, kept inside the owner's monitor.
    HWND owner = GetWindow(box, GW_OWNER);
    RECT area;
    if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner))
        GetWindowRect(owner, &area);
    else
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST), &monitor);
    int x = (area.left + area.right - width) / 2;
    int top = (area.top + area.bottom - height) / 2;
    const RECT& work = monitor.rcWork;
    if (x + width > work.right) x = work.right - width;
    if (top + height > work.bottom) top = work.bottom - height;
    if (x < work.left) x = work.left;
    if (top < work.top) top = work.top;
    SetWindowPos(box, nullptr, x, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SetFocus(ok);
}

INT_PTR CALLBACK BoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtrA(box, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(box, DWLP_USER, lParam);
        BuildBox(box, reinterpret_cast<BoxState*>(lParam));
        return FALSE;  // the focus is on OK already
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(box, &client);
        RECT content = client;
        content.bottom = state->footerTop;
        RECT footer = client;
        footer.top = state->footerTop;
        HDC dc = reinterpret_cast<HDC>(wParam);
        FillRect(dc, &content, state->white);
        FillRect(dc, &footer, GetSysColorBrush(COLOR_BTNFACE));
        SetWindowLongPtrA(box, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        const size_t index = static_cast<size_t>(id - BoxFirstText);
        const bool quiet = id >= BoxFirstText && index < state->content->lines.size() &&
                           state->content->lines[index].style == Style::Quiet;
        SetTextColor(dc, GetSysColor(quiet ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<INT_PTR>(state->white);
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(box, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// A template with no controls: BuildBox adds and places them.
struct alignas(4) EmptyTemplate {
    DLGTEMPLATE header;
    WORD menu, windowClass, title;
};

void ShowBox(HWND owner, const BoxContent& content)
{
    EmptyTemplate dialog{};
    dialog.header.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    BoxState state{&content, 0, GetSysColorBrush(COLOR_WINDOW)};
    DialogBoxIndirectParamA(SupportModule(), &dialog.header, owner, BoxProcedure, reinterpret_cast<LPARAM>(&state));
}

void AddLine(BoxContent& content, const char* text, Style style, int gapBefore)
{
    if (text != nullptr && text[0] != '\0') content.lines.push_back({text, style, gapBefore});
}

}  // namespace

extern "C" int SENNET_API SennetShowAboutBox(const AboutBoxRecord* record)
{
    if (record == nullptr) return 0;
    BoxContent content;
    content.icon = record->icon;
    content.caption = record->productName != nullptr ? record->productName : "";

    AddLine(content, record->productName, Style::Title, 0);
    AddLine(content, record->tagline, Style::Normal, 2);
    char version[160] = "";
    if (record->versionText != nullptr && record->buildNumber > 0)
        snprintf(version, sizeof version, "Version %s (Build %d)", record->versionText, record->buildNumber);
    else if (record->versionText != nullptr)
        snprintf(version, sizeof version, "Version %s", record->versionText);
    else if (record->buildNumber > 0)
        snprintf(version, sizeof version, "Build %d", record->buildNumber);
    AddLine(content, version, Style::Bold, 8);
    AddLine(content, record->copyright, Style::Normal, 2);
    AddLine(content, record->author, Style::Normal, 0);
    if (record->maintainer != nullptr && (record->author == nullptr || strcmp(record->maintainer, record->author) != 0))
        AddLine(content, record->maintainer, Style::Normal, 0);
    AddLine(content, record->description, Style::Normal, 8);
    AddLine(content, record->notice, Style::Quiet, 8);
    ShowBox(record->owner, content);
    return 1;
}

extern "C" int SENNET_API SennetShowInfoBox(const InfoBoxRecord* record)
{
    if (record == nullptr) return 0;
    BoxContent content;
    content.icon = record->icon != nullptr ? record->icon : LoadIconA(nullptr, IDI_INFORMATION);
    char caption[128] = "";
    if (record->owner != nullptr) GetWindowTextA(record->owner, caption, sizeof caption);
    content.caption = caption;
    AddLine(content, record->text, Style::Normal, 0);
    ShowBox(record->owner, content);
    return 1;
}
