#include "lang/language_manager.h"

#include "lang/program_path.h"

#include <cstring>
#include <new>
#include <utility>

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

std::wstring LoaderPath(const std::wstring& path)
{
    if (path.size() < MAX_PATH) return path;
    const std::wstring longForm = LongFormPath(path);
    // Wine's loader takes no data file path beyond MAX_PATH in any form; the
    // short form names the same file when the file system keeps one.
    wchar_t shortForm[MAX_PATH];
    const DWORD length = GetShortPathNameW(longForm.c_str(), shortForm, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(shortForm, length) : longForm;
}

std::wstring LanguageLibraryPath(LANGID languageId, const std::wstring& baseDirectory, const wchar_t* subdirectory)
{
    if (baseDirectory.empty()) return {};
    const wchar_t* file = (languageId & PrimaryLanguageMask) == PrimaryLanguageGerman ? L"1031.dll" : L"1033.dll";
    return baseDirectory + L"\\" + subdirectory + L"\\" + file;
}

CLanguageManager::CLanguageManager(const std::wstring& baseDirectory, const wchar_t* subdirectory)
{
    const std::wstring path = LanguageLibraryPath(GetSystemDefaultLangID(), baseDirectory, subdirectory);
    // Only the chosen file: no fallback to the other language, no search.
    // Mapped as resources only: the loader neither resolves its imports nor
    // calls its entry point, so a planted library cannot run code here.
    if (!path.empty())
        library.reset(
            LoadLibraryExW(LoaderPath(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

bool CLanguageManager::IsLoaded() const
{
    return library != nullptr;
}

HMENU CLanguageManager::LoadMenuResource(int menuId)
{
    if (library == nullptr) return menu.get();
    menu.reset();  // the menu held before goes before the new one is loaded
    menu.reset(LoadMenuA(library.get(), MAKEINTRESOURCEA(menuId & 0xFFFF)));
    return menu.get();
}

const char* CLanguageManager::GetString(int stringId)
{
    auto found = strings.find(stringId);
    if (found != strings.end()) return found->second.get();

    // Without a library, LoadStringA would read the program's own strings.
    if (library == nullptr) return nullptr;
    // A missing or empty string is not cached: the next request asks again.
    int length = LoadStringA(library.get(), static_cast<UINT>(stringId), loadBuffer, sizeof loadBuffer);
    if (length <= 0) return nullptr;
    // An exhausted heap makes the string missing rather than throwing
    // through a window procedure.
    std::unique_ptr<char[]> copy(new (std::nothrow) char[static_cast<size_t>(length) + 1]);
    if (copy == nullptr) return nullptr;
    memcpy(copy.get(), loadBuffer, static_cast<size_t>(length) + 1);
    return strings.emplace(stringId, std::move(copy)).first->second.get();
}
