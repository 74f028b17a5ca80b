// Shared inside the support library.
#pragma once
#include <windows.h>

// The library's own module handle.
HINSTANCE SupportModule();

// The system's message font and its bold variant; made once, kept for the
// life of the process (windows may hold them until their last message).
HFONT MessageFont();
HFONT BoldMessageFont();
// A bold message font scaled by percent (for titles); also kept.
HFONT TitleFont();
