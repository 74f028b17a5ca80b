// Resource, command and string identifiers shared by the program, its
// language libraries, the console edition and the tests. Defined only here.
// Plain macros so that the resource compiler can read this file too.
#pragma once

// Program resources
#define IDD_MAIN            1000
#define IDM_PLACEHOLDER     1001
#define IDI_APP             800

// Main dialog controls
#define IDC_ICON_PICTURE    1002
#define IDC_BAND            1003
#define IDC_BAND_SEPARATOR  1004
#define IDC_CATALOGUE_GROUP 1005
#define IDC_PCI_LABEL       1006
#define IDC_PCI_VENDOR_LABEL 1007
#define IDC_PCI_VENDOR_COUNT 1008
#define IDC_PCI_DEVICE_LABEL 1009
#define IDC_PCI_DEVICE_COUNT 1010
#define IDC_USB_LABEL       1011
#define IDC_USB_VENDOR_LABEL 1012
#define IDC_USB_VENDOR_COUNT 1013
#define IDC_USB_DEVICE_LABEL 1014
#define IDC_USB_DEVICE_COUNT 1015
#define IDC_FINGERPRINT_GROUP 1016
#define IDC_FINGERPRINT     1017
#define IDC_DEVICE_TREE     1018

// Main menu (language libraries)
#define IDM_MAIN            4000
#define IDM_REFRESH         4010
#define IDM_PRINT           4011
#define IDM_SAVE            4012
#define IDM_EXIT            4013
#define IDM_INFO            4020
#define IDM_ABOUT           4021

// Strings (language libraries)
#define IDS_ABOUT_LINE1         5001
#define IDS_ABOUT_LINE2         5002
#define IDS_ABOUT_LINE3         5003
#define IDS_REPORT_SUBTITLE     5004
#define IDS_PRINT_FAILED        5202
#define IDS_REPORT_SYSTEM       5203
#define IDS_REPORT_FINGERPRINT  5205
#define IDS_REPORT_END          5206
#define IDS_SCANNING            5211
#define IDS_MACHINE_FINGERPRINT 5212
#define IDS_SAVED               5213
#define IDS_SAVE_FAILED         5214
#define IDS_SAVE_TITLE          5220
#define IDS_INFO_TEXT           5221
#define IDS_INFO_LISTS          5222
#define IDS_CATALOGUE_CAPTION   5230
#define IDS_PCI                 5240
#define IDS_PCI_VENDORS         5241
#define IDS_PCI_DEVICES         5242
#define IDS_USB                 5250
#define IDS_USB_VENDORS         5251
#define IDS_USB_DEVICES         5252
#define IDS_FINGERPRINT_CAPTION 5260
#define IDS_NOTHING_DETECTED    5271
#define IDS_REPORT_SANITIZED    5281
