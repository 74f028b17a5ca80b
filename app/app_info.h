// The program's fixed facts. Plain macros so that the resource compiler can
// read this file too (version resource).
#pragma once

#include "halvane_version.h"

#define APP_COPYRIGHT "Copyright (C) 2024 ORVEL"
#define APP_AUTHOR "ORVEL Software"
