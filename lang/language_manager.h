// The language resource library beside the program: chosen by the system's
// default language, it supplies the main menu and every user text.
#pragma once
#include <windows.h>

#include <cstddef>
#include <map>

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
    // Loads baseDirectory\subdirectory\1031.dll on a German system, else ...\1033.dll.
    CLanguageManager(const char* baseDirectory, const char* subdirectory);

    bool IsLoaded() const;
    // The manager owns the menu; loading again destroys the menu held before.
    HMENU LoadMenuResource(int menuId);
    // The text of a string id, loaded once and valid until the manager is
    // destroyed; null when the library lacks the string or it is empty.
    const char* GetString(int stringId);

protected:
    ~CLanguageManager() override;

private:
    HMODULE library = nullptr;
    HMENU menu = nullptr;
    std::map<int, char*> strings;
};

// Size of the buffer that receives the library path.
constexpr size_t LanguagePathSize = 520;

// The language library's path for a system default language id into a
// buffer that is cleared first: "%s\%s\1031.dll" when the primary language
// (low 10 bits) is German, otherwise "%s\%s\1033.dll"; cut to fit.
void FormatLanguageLibraryPath(char* buffer, size_t size, LANGID languageId, const char* baseDirectory,
                               const char* subdirectory);
