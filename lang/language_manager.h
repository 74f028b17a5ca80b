// The language resource library beside the program: chosen by the system's
// default language, it supplies the main menu and every user text.
#pragma once
#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "platform/owned.h"

// A reference count and a virtual destructor; the last Release destroys.
class IRefCount {
public:
    IRefCount() = default;
    IRefCount(const IRefCount&) = delete;
    IRefCount& operator=(const IRefCount&) = delete;
    void Release();

protected:
    virtual ~IRefCount() = default;

private:
    int refCount = 1;
};

class CLanguageManager : public IRefCount {
public:
    // Maps baseDirectory\subdirectory\1031.dll on a German system, else
    // ...\1033.dll, as resource data: no code in it ever runs. An empty
    // baseDirectory (the program's folder could not be read) loads nothing.
    CLanguageManager(const std::wstring& baseDirectory, const wchar_t* subdirectory);

    bool IsLoaded() const;
    // The manager owns the menu; loading again destroys the menu held before.
    HMENU LoadMenuResource(int menuId);
    // The text of a string id, loaded once and valid until the manager is
    // destroyed; null when the library lacks the string or it is empty.
    const char* GetString(int stringId);

protected:
    // Frees the strings, then the menu, then the library: the members in
    // reverse order.
    ~CLanguageManager() override = default;

private:
    OwnedLibrary library;
    OwnedMenu menu;
    // A text never moves once cached: the map holds the pointer, not the text.
    std::map<int, std::unique_ptr<char[]>> strings;
};

// Gives up the one reference an owner holds (a unique_ptr's deleter).
struct ReleaseReference {
    void operator()(IRefCount* object) const { object->Release(); }
};

// The language library's path for a system default language id:
// "BASE\SUB\1031.dll" when the primary language (low 10 bits) is German,
// otherwise "BASE\SUB\1033.dll"; empty when baseDirectory is empty.
std::wstring LanguageLibraryPath(LANGID languageId, const std::wstring& baseDirectory, const wchar_t* subdirectory);

// The path handed to the loader: as it is within MAX_PATH; beyond, its short
// form when that fits, else its long form.
std::wstring LoaderPath(const std::wstring& path);
