// The program's fixed facts. Plain macros so that the resource compiler can
// read this file too (version resource).
#pragma once

#define APP_PRODUCT_NAME "Halvane"
#define APP_VERSION_TEXT "24.04"
#define APP_BUILD_NUMBER 1643
#define APP_BUILD_DATE "2024-04-01"
#define APP_COPYRIGHT "Copyright (C) 2024 ORVEL"
#define APP_AUTHOR "ORVEL Software"
