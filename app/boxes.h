// The about, information and build-information boxes.
#pragma once
#include <windows.h>

#include "app/app_state.h"

// Drawn by the support library from a record the program fills from state.
void ShowAboutBox(HWND owner, const AppState& state);
void ShowInfoBox(HWND owner, const AppState& state);

// A plain message box with the build type and date, modal to owner.
void ShowBuildInformation(HWND owner);
