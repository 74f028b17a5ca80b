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
    // The HTML report; IDS_HTML_LANG is the page's language code.
    {IDS_HTML_LANG, "en", "de"},
    {IDS_HTML_SCANNED, "Scanned", "Erfasst"},
    {IDS_HTML_HOST, "Host", "Rechner"},
    {IDS_HTML_VERSION, "Version", "Version"},
    {IDS_HTML_ID_LISTS, "ID lists", "ID-Listen"},
    {IDS_HTML_PCI_FINGERPRINT, "PCI fingerprint", "PCI-Fingerabdruck"},
    {IDS_HTML_USB_FINGERPRINT, "USB fingerprint", "USB-Fingerabdruck"},
    {IDS_HTML_ATTENTION, "Attention", "Zu beachten"},
    {IDS_HTML_NO_ATTENTION, "Nothing needs attention: every device is installed and works as it can, and both buses were read.", "Nichts zu beachten: Alle Geräte sind installiert und arbeiten, wie sie können, und beide Busse wurden gelesen."},
    {IDS_HTML_DEVICES, "Devices", "Geräte"},
    {IDS_HTML_FILTER, "Filter devices", "Geräte filtern"},
    {IDS_HTML_EXPAND_ALL, "Expand all", "Alle aufklappen"},
    {IDS_HTML_COLLAPSE_ALL, "Collapse all", "Alle zuklappen"},
    {IDS_HTML_NO_MATCH, "No device matches the filter.", "Kein Gerät passt zum Filter."},
    {IDS_HTML_BADGE_OK, "OK", "OK"},
    {IDS_HTML_BADGE_FAULT, "Fault", "Fehler"},
    {IDS_HTML_BADGE_NOT_INSTALLED, "Not installed", "Nicht installiert"},
    {IDS_HTML_BUS_NOT_READ, "The %s bus could not be read: its devices are missing from this report.",
     "Der %s-Bus konnte nicht gelesen werden: Seine Geräte fehlen in diesem Bericht."},
    {IDS_HTML_NARROWED, "PCI Express link narrower than the device and its port allow", "PCI-Express-Verbindung schmaler, als Gerät und Anschluss erlauben"},
    {IDS_HTML_AER_ERRORS, "PCI Express errors reported (AER)", "PCI-Express-Fehler gemeldet (AER)"},
    {IDS_HTML_BELOW_CAPABILITY, "USB device running below its USB version", "USB-Gerät läuft unter seiner USB-Version"},
    {IDS_HTML_PROBLEM_CODE, "Problem code", "Problemcode"},
    {IDS_HTML_NOT_INSTALLED, "No driver installed", "Kein Treiber installiert"},
    {IDS_HTML_ADDRESS, "Address", "Adresse"},
    {IDS_HTML_VENDOR, "Vendor", "Hersteller"},
    {IDS_HTML_DEVICE, "Device", "Gerät"},
    {IDS_HTML_NAME_SOURCE, "Name from", "Name aus"},
    {IDS_HTML_CLASS, "Class", "Klasse"},
    {IDS_HTML_SUBSYSTEM, "Subsystem", "Subsystem"},
    {IDS_HTML_REVISION, "Revision", "Revision"},
    {IDS_HTML_DRIVER, "Driver", "Treiber"},
    {IDS_HTML_USB_SPEED, "USB speed", "USB-Geschwindigkeit"},
    {IDS_HTML_MANUFACTURER, "Manufacturer", "Hersteller laut Gerät"},
    {IDS_HTML_PRODUCT, "Product", "Produkt laut Gerät"},
    {IDS_HTML_PARENT, "Connected to", "Angeschlossen an"},
    {IDS_HTML_LINK, "PCI Express link", "PCI-Express-Verbindung"},
    {IDS_HTML_LINK_MAX, "Device maximum", "Höchstwert des Geräts"},
    {IDS_HTML_PORT_MAX, "Port maximum", "Höchstwert des Anschlusses"},
    {IDS_HTML_AER, "AER errors (correctable / non-fatal / fatal)", "AER-Fehler (korrigierbar / nicht fatal / fatal)"},
    {IDS_HTML_USB_VERSION, "USB version", "USB-Version"},
    {IDS_HTML_INSTALLED, "Installed", "Installiert"},
    {IDS_HTML_YES, "yes", "ja"},
    {IDS_HTML_NO, "no", "nein"},
    {IDS_HTML_SOURCE_DEVICE, "the device's own strings", "den eigenen Angaben des Geräts"},
    {IDS_HTML_SOURCE_SYSTEM, "the system's description", "der Beschreibung des Systems"},
    {IDS_HTML_UNKNOWN_VENDOR, "Vendor not in the ID lists", "Hersteller nicht in den ID-Listen"},
    {IDS_HTML_UNKNOWN_DEVICE, "Device not in the ID lists", "Gerät nicht in den ID-Listen"},
    {IDS_HTML_PORT_LIMITS, "its port allows no more", "sein Anschluss erlaubt nicht mehr"},
    {IDS_HTML_PORT_BETTER, "a faster port would do better", "ein schnellerer Anschluss wäre besser"},
    {IDS_HTML_SUMMARY, "System", "System"},
    {IDS_HTML_GENERATED, "Written by", "Geschrieben von"},
    {IDS_HTML_NUMA_NODE, "NUMA node", "NUMA-Knoten"},
    {IDS_HTML_SERIAL, "Serial number", "Seriennummer"},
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
