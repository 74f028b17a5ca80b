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

// The HTML report's labels and sentences
#define IDS_HTML_LANG                5300
#define IDS_HTML_SCANNED             5301
#define IDS_HTML_HOST                5302
#define IDS_HTML_VERSION             5303
#define IDS_HTML_ID_LISTS            5304
#define IDS_HTML_PCI_FINGERPRINT     5305
#define IDS_HTML_USB_FINGERPRINT     5306
#define IDS_HTML_ATTENTION           5307
#define IDS_HTML_NO_ATTENTION        5308
#define IDS_HTML_DEVICES             5309
#define IDS_HTML_FILTER              5310
#define IDS_HTML_EXPAND_ALL          5311
#define IDS_HTML_COLLAPSE_ALL        5312
#define IDS_HTML_NO_MATCH            5313
#define IDS_HTML_BADGE_OK            5314
#define IDS_HTML_BADGE_FAULT         5315
#define IDS_HTML_BADGE_NOT_INSTALLED 5316
#define IDS_HTML_BUS_NOT_READ        5317
#define IDS_HTML_NARROWED            5318
#define IDS_HTML_AER_ERRORS          5319
#define IDS_HTML_BELOW_CAPABILITY    5320
#define IDS_HTML_PROBLEM_CODE        5321
#define IDS_HTML_NOT_INSTALLED       5322
#define IDS_HTML_ADDRESS             5323
#define IDS_HTML_VENDOR              5324
#define IDS_HTML_DEVICE              5325
#define IDS_HTML_NAME_SOURCE         5326
#define IDS_HTML_CLASS               5327
#define IDS_HTML_SUBSYSTEM           5328
#define IDS_HTML_REVISION            5329
#define IDS_HTML_DRIVER              5330
#define IDS_HTML_USB_SPEED           5331
#define IDS_HTML_MANUFACTURER        5332
#define IDS_HTML_PRODUCT             5333
#define IDS_HTML_PARENT              5334
#define IDS_HTML_LINK                5335
#define IDS_HTML_LINK_MAX            5336
#define IDS_HTML_PORT_MAX            5337
#define IDS_HTML_AER                 5338
#define IDS_HTML_USB_VERSION         5339
#define IDS_HTML_INSTALLED           5340
#define IDS_HTML_YES                 5341
#define IDS_HTML_NO                  5342
#define IDS_HTML_SOURCE_DEVICE       5343
#define IDS_HTML_SOURCE_SYSTEM       5344
#define IDS_HTML_UNKNOWN_VENDOR      5345
#define IDS_HTML_UNKNOWN_DEVICE      5346
#define IDS_HTML_PORT_LIMITS         5347
#define IDS_HTML_PORT_BETTER         5348
#define IDS_HTML_SUMMARY             5350
#define IDS_HTML_GENERATED           5351
#define IDS_HTML_NUMA_NODE           5352
#define IDS_HTML_SERIAL              5353
#define IDS_REPORT_SANITIZED    5281
