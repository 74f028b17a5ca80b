// The about, information and build-information boxes.
#pragma once
#include <windows.h>

class CLanguageManager;

// Drawn by the support library from a record the program fills.
void ShowAboutBox(HWND owner, CLanguageManager* language);
void ShowInfoBox(HWND owner, CLanguageManager* language);

// A plain message box with the build type and date, modal to owner.
void ShowBuildInformation(HWND owner);
