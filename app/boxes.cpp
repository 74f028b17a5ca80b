/*
 * Fills the support library's box records from the state and build macros and hands them over; the
 * information text is assembled from translated strings and the ID lists' versions.
 */
#include "app/boxes.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/id_lists.h"
#include "lang/language_manager.h"
#include "lang/texts/text_ids.h"
#include "platform/sennet.h"

void ShowAboutBox(HWND owner, const AppState& state)
{
    CLanguageManager* language = state.language.get();
    AboutBoxRecord record;
    // Zeroing leaves every record field not set below at zero or null.
    memset(&record, 0, sizeof record);
    record.instance = state.instance;
    record.owner = owner;
    record.icon = state.icon48;
    record.productName = state.name;
    record.versionText = APP_VERSION_TEXT;
    record.buildNumber = APP_BUILD_NUMBER;
    record.copyright = APP_COPYRIGHT;
    record.author = APP_AUTHOR;
    record.maintainer = APP_AUTHOR;
    const char* line1 = language->GetString(IDS_ABOUT_LINE1);
    const char* line2 = language->GetString(IDS_ABOUT_LINE2);
    const char* line3 = language->GetString(IDS_ABOUT_LINE3);
    // The first about line becomes the description, the second the tagline and the third the
    // notice.
    record.tagline = line2;
    record.description = line1;
    record.notice = line3;
    SennetShowAboutBox(&record);
}

void ShowInfoBox(HWND owner, const AppState& state)
{
    CLanguageManager* language = state.language.get();
    InfoBoxRecord record;
    memset(&record, 0, sizeof record);
    record.instance = state.instance;
    record.owner = owner;
    record.icon = state.icon48;
    // Below the translated text, which ID lists this build holds; their
    // versions and dates read the same in every language.
    std::string text;
    // A missing translation drops its part and the blank line or newline after it, so the list
    // versions always appear, PCI first.
    if (const char* info = language->GetString(IDS_INFO_TEXT)) text = std::string(info) + "\n\n";
    if (const char* heading = language->GetString(IDS_INFO_LISTS)) text += std::string(heading) + "\n";
    text += ListVersionText(DeviceKind::Pci) + "\n" + ListVersionText(DeviceKind::Usb);
    // The record borrows the string's buffer, which lives until this function returns, after the
    // box call.
    record.text = text.c_str();
    SennetShowInfoBox(&record);
}

void ShowBuildInformation(HWND owner)
{
    char text[512];
    memset(text, 0, sizeof text);
    snprintf(text, sizeof text, "Type: Full, Release, Automatic\nDate: %s", APP_BUILD_DATE);
    MessageBoxA(owner, text, "Build information", MB_ICONINFORMATION);
}
