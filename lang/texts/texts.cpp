#include "lang/texts/texts.h"

#include "lang/texts/text_ids.h"

extern const TextEntry Texts[] = {
    {IDS_ABOUT_LINE1,
     "Shows the PCI and USB devices of this computer, who made them, and a fingerprint of its hardware. "
     "Vendor and device names come from the public PCI and USB ID lists.",
     "Zeigt die PCI- und USB-Geräte dieses Computers, ihre Hersteller und einen Fingerabdruck seiner "
     "Hardware. Hersteller- und Gerätenamen stammen aus den öffentlichen PCI- und USB-ID-Listen."},
    {IDS_ABOUT_LINE2, "PCI and USB devices at a glance", "PCI- und USB-Geräte auf einen Blick"},
    {IDS_ABOUT_LINE3, "This program is provided as is, without warranty of any kind.",
     "Dieses Programm wird ohne Gewähr und ohne jede Garantie bereitgestellt."},
    {IDS_REPORT_SUBTITLE, "Device report", "Gerätebericht"},
    {IDS_PRINT_FAILED, "The print dialog could not be opened. Please check that a printer is installed.",
     "Der Druckdialog konnte nicht geöffnet werden. Bitte prüfen Sie, ob ein Drucker installiert ist."},
    {IDS_REPORT_SYSTEM, "System", "System"},
    {IDS_REPORT_FINGERPRINT, "Fingerprint", "Fingerabdruck"},
    {IDS_REPORT_END, "End of report", "Ende des Berichts"},
    {IDS_SCANNING, "Scanning devices...", "Geräte werden gesucht..."},
    {IDS_MACHINE_FINGERPRINT, "Machine fingerprint", "Rechner-Fingerabdruck"},
    {IDS_SAVED, "The device report has been saved.", "Der Gerätebericht wurde gespeichert."},
    {IDS_SAVE_FAILED, "The device report could not be saved.", "Der Gerätebericht konnte nicht gespeichert werden."},
    {IDS_SAVE_TITLE, "Save device report", "Gerätebericht speichern"},
    {IDS_INFO_TEXT,
     "Halvane lists the PCI and USB devices that Windows reports as present, names them from its "
     "built-in ID tables and marks in red the devices whose installation is incomplete.\n\n"
     "The machine fingerprint changes when devices are added or removed.",
     "Halvane listet die PCI- und USB-Geräte, die Windows als vorhanden meldet, benennt sie aus "
     "den eingebauten ID-Tabellen und markiert Geräte mit unvollständiger Installation rot.\n\n"
     "Der Rechner-Fingerabdruck ändert sich, wenn Geräte hinzukommen oder entfernt werden."},
    {IDS_INFO_LISTS, "The built-in ID tables come from these lists:",
     "Die eingebauten ID-Tabellen stammen aus diesen Listen:"},
    {IDS_CATALOGUE_CAPTION, "Known IDs", "Bekannte IDs"},
    {IDS_PCI, "PCI", "PCI"},
    {IDS_PCI_VENDORS, "Vendors:", "Hersteller:"},
    {IDS_PCI_DEVICES, "Devices:", "Geräte:"},
    {IDS_USB, "USB", "USB"},
    {IDS_USB_VENDORS, "Vendors:", "Hersteller:"},
    {IDS_USB_DEVICES, "Devices:", "Geräte:"},
    {IDS_FINGERPRINT_CAPTION, "Fingerprint", "Fingerabdruck"},
    {IDS_NOTHING_DETECTED, "There is nothing to report: the scan found no PCI devices.",
     "Es gibt nichts zu berichten: Die Suche hat keine PCI-Geräte gefunden."},
    // The report's line that names what a sanitized report leaves out (": HOSTNAME" follows).
    {IDS_REPORT_SANITIZED, "Sanitized for sharing; left out", "Zum Weitergeben bereinigt; weggelassen"},
};
extern const size_t TextCount = sizeof Texts / sizeof Texts[0];

extern const MenuEntry MainMenu[] = {
    {true, 0, "&File", "&Datei"},
    {false, IDM_REFRESH, "&Refresh", "&Aktualisieren"},
    {false, 0, nullptr, nullptr},
    {false, IDM_SAVE, "&Save as text...", "Als Text &speichern..."},
    {false, IDM_PRINT, "&Print...", "&Drucken..."},
    {false, 0, nullptr, nullptr},
    {false, IDM_EXIT, "E&xit", "&Beenden"},
    {true, 0, nullptr, nullptr},
    {true, 0, "&Help", "&Hilfe"},
    {false, IDM_INFO, "&Information...", "&Informationen..."},
    {false, IDM_ABOUT, "&About Halvane...", "&Über Halvane..."},
    {true, 0, nullptr, nullptr},
};
extern const size_t MainMenuCount = sizeof MainMenu / sizeof MainMenu[0];

const char* FindText(int id, TextLanguage language)
{
    for (size_t i = 0; i < TextCount; ++i)
        if (Texts[i].id == id) return language == TextLanguage::German ? Texts[i].german : Texts[i].english;
    return nullptr;
}
