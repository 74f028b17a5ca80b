// The program's user texts in English and German, held once. The language
// libraries are generated from this table and the console edition reads it.
#pragma once
#include <cstddef>

struct TextEntry {
    int id;
    const char* english;  // UTF-8
    const char* german;   // UTF-8
};

extern const TextEntry Texts[];
extern const size_t TextCount;

// Menu 4000 as a flat list: a popup starts a group, an item with id 0 is a
// separator, a null text ends the current popup.
struct MenuEntry {
    bool popup;
    int id;
    const char* english;
    const char* german;
};

extern const MenuEntry MainMenu[];
extern const size_t MainMenuCount;

enum class TextLanguage { English, German };

// Windows' common dialog header defines FindText as a macro; this one is ours.
#ifdef FindText
#undef FindText
#endif

// The text of id in the given language, or null when the table has none.
const char* FindText(int id, TextLanguage language);
