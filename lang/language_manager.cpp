#include "lang/language_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr LANGID PrimaryLanguageMask = 0x3FF;
constexpr LANGID PrimaryLanguageGerman = 7;

// Every manager loads its strings through this one buffer before copying them.
char loadBuffer[2048];

}  // namespace

void IRefCount::Release()
{
    if (--refCount == 0) delete this;
}

void FormatLanguageLibraryPath(char* buffer, size_t size, LANGID languageId, const char* baseDirectory,
                               const char* subdirectory)
{
    memset(buffer, 0, size);
    const char* format = (languageId & PrimaryLanguageMask) == PrimaryLanguageGerman ? "%s\\%s\\1031.dll"
                                                                                    : "%s\\%s\\1033.dll";
    snprintf(buffer, size, format, baseDirectory, subdirectory);
}

CLanguageManager::CLanguageManager(const char* baseDirectory, const char* subdirectory)
{
    char path[LanguagePathSize];
    FormatLanguageLibraryPath(path, sizeof path, GetSystemDefaultLangID(), baseDirectory, subdirectory);
    // Only the chosen file: no fallback to the other language, no search.
    if (path[0] != '\0') library = LoadLibraryA(path);
}

bool CLanguageManager::IsLoaded() const
{
    return library != nullptr;
}

HMENU CLanguageManager::LoadMenuResource(int menuId)
{
    if (library == nullptr) return menu;
    if (menu != nullptr) {
        DestroyMenu(menu);
        menu = nullptr;
    }
    menu = LoadMenuA(library, MAKEINTRESOURCEA(menuId & 0xFFFF));
    return menu;
}

const char* CLanguageManager::GetString(int stringId)
{
    auto found = strings.find(stringId);
    if (found != strings.end()) return found->second;

    // Without a library, LoadStringA would read the program's own strings.
    if (library == nullptr) return nullptr;
    // A missing or empty string is not cached: the next request asks again.
    int length = LoadStringA(library, static_cast<UINT>(stringId), loadBuffer, sizeof loadBuffer);
    if (length <= 0) return nullptr;
    char* copy = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (copy == nullptr) return nullptr;
    memcpy(copy, loadBuffer, static_cast<size_t>(length) + 1);
    strings.emplace(stringId, copy);
    return copy;
}

CLanguageManager::~CLanguageManager()
{
    for (auto& entry : strings) free(entry.second);
    strings.clear();
    if (menu != nullptr) {
        DestroyMenu(menu);
        menu = nullptr;
    }
    if (library != nullptr) {
        FreeLibrary(library);
        library = nullptr;
    }
}
