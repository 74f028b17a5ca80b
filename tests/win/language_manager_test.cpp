// CLanguageManager against a crafted library and the built language libraries.
// Runs twice under Wine: with an English and with a German system language
// (HALVANE_EXPECT_LANGID names which one the run must have).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lang/language_manager.h"
#include "lang/program_path.h"
#include "lang/texts/text_ids.h"
#include "lang/texts/texts.h"
#include "tests/win/test_paths.h"
#include "tests/win/iat_hook.h"

namespace {

const std::wstring LangDirs = WideWindowsPath(HALVANE_TEST_LANGDIRS);
const std::wstring DistDir = WideWindowsPath(HALVANE_TEST_DIST_DIR);

bool SystemIsGerman()
{
    return (GetSystemDefaultLangID() & 0x3FF) == 7;
}

// The managers are destroyed only through Release.
struct Manager {
    CLanguageManager* manager;
    Manager(const std::wstring& base, const wchar_t* subdirectory) : manager(new CLanguageManager(base, subdirectory)) {}
    ~Manager() { manager->Release(); }
    CLanguageManager* operator->() { return manager; }
};

int loadStringCalls = 0;
decltype(&LoadStringA) realLoadString = nullptr;
int WINAPI CountingLoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size)
{
    ++loadStringCalls;
    return realLoadString(instance, id, buffer, size);
}

class CraftedLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        realLoadString = reinterpret_cast<decltype(&LoadStringA)>(
            HookImport("user32.dll", "LoadStringA", reinterpret_cast<void*>(&CountingLoadString)));
        ASSERT_NE(realLoadString, nullptr) << "the language manager must call LoadStringA through the import table";
    }
    static void TearDownTestSuite() { HookImport("user32.dll", "LoadStringA", reinterpret_cast<void*>(realLoadString)); }
    void SetUp() override { loadStringCalls = 0; }
    Manager language{LangDirs + L"\\crafted", L"lang"};
};

}  // namespace

TEST(SystemLanguage, IsTheOneThisRunWasStartedFor)
{
    const char* expected = getenv("HALVANE_EXPECT_LANGID");
    ASSERT_NE(expected, nullptr) << "the test is started with HALVANE_EXPECT_LANGID";
    EXPECT_EQ(GetSystemDefaultLangID(), strtoul(expected, nullptr, 16));
}

TEST(LanguageLibraryPath, GermanVariantsChooseGermanEveryOtherLanguageEnglish)
{
    struct Case {
        LANGID language;
        const wchar_t* file;
    };
    const Case cases[] = {
        {0x0407, L"1031.dll"}, {0x0807, L"1031.dll"}, {0x0C07, L"1031.dll"}, {0x1007, L"1031.dll"},
        {0x1407, L"1031.dll"}, {0x0007, L"1031.dll"}, {0x0409, L"1033.dll"}, {0x0809, L"1033.dll"},
        {0x040C, L"1033.dll"}, {0x0410, L"1033.dll"}, {0x0413, L"1033.dll"}, {0x0000, L"1033.dll"},
        {0x0417, L"1033.dll"},  // Romansh: primary language 0x17, not German despite the low digit
        {0x0607, L"1033.dll"},  // primary language 0x207: all ten low bits count, not just a byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageLibraryPath(c.language, L"C:\\Program Files\\Halvane", L"lang"),
                  std::wstring(L"C:\\Program Files\\Halvane\\lang\\") + c.file)
            << "language 0x" << std::hex << c.language;
}

TEST(LanguageLibraryPath, KeepsLongAndNonAsciiFoldersWholeAndNeedsAFolder)
{
    const std::wstring deep = L"Z:\\" + std::wstring(200, L'a') + L"\\" + std::wstring(200, L'b');
    EXPECT_EQ(LanguageLibraryPath(0x0409, deep, L"lang"), deep + L"\\lang\\1033.dll");
    const std::wstring cyrillic = L"C:\\\u041F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u0430";
    EXPECT_EQ(LanguageLibraryPath(0x0407, cyrillic, L"lang"), cyrillic + L"\\lang\\1031.dll");
    // No folder must not become "\lang\1033.dll", the current drive's root.
    EXPECT_EQ(LanguageLibraryPath(0x0409, L"", L"lang"), L"");
}

TEST(LanguageLibraryPath, LongFormOnlyNearMaxPath)
{
    const std::wstring folder(MAX_PATH - 22, L'f');
    struct Case {
        std::wstring path, longForm;
    };
    const Case cases[] = {
        {L"C:\\" + folder + L"\\a.dll", L"C:\\" + folder + L"\\a.dll"},  // 247 characters
        {L"C:\\" + folder + L"\\ab.dll", L"\\\\?\\C:\\" + folder + L"\\ab.dll"},
        {L"\\\\server\\" + folder + L"x", L"\\\\?\\UNC\\server\\" + folder + L"x"},
        {L"\\\\?\\C:\\" + folder + L"\\ab.dll", L"\\\\?\\C:\\" + folder + L"\\ab.dll"},
    };
    for (const Case& c : cases) EXPECT_EQ(LongFormPath(c.path), c.longForm) << c.path.size() << " characters";
}

// A library 400 characters deep, below this test's folders: the loader gets
// a path it takes, and the manager reads the library from there.
TEST(LanguageManager, LoadsFromAFolderDeeperThanMaxPath)
{
    std::wstring folder = LangDirs + L"\\deep";
    while (folder.size() < 400) folder += L"\\" + std::wstring(std::min<size_t>(120, 400 - folder.size()), L'd');
    for (size_t slash = LangDirs.size(); slash != std::wstring::npos; slash = folder.find(L'\\', slash + 1))
        CreateDirectoryW(LongFormPath(folder.substr(0, slash)).c_str(), nullptr);
    CreateDirectoryW(LongFormPath(folder).c_str(), nullptr);
    CreateDirectoryW(LongFormPath(folder + L"\\lang").c_str(), nullptr);
    for (const wchar_t* file : {L"\\lang\\1031.dll", L"\\lang\\1033.dll"})
        ASSERT_TRUE(CopyFileW((LangDirs + L"\\crafted" + file).c_str(), LongFormPath(folder + file).c_str(), FALSE));

    const std::wstring path = LanguageLibraryPath(GetSystemDefaultLangID(), folder, L"lang");
    ASSERT_GT(path.size(), 400u);
    const std::wstring loaderPath = LoaderPath(path);
    EXPECT_NE(GetFileAttributesW(loaderPath.c_str()), INVALID_FILE_ATTRIBUTES);
    Manager language(folder, L"lang");
    ASSERT_TRUE(language->IsLoaded());
    EXPECT_STREQ(language->GetString(3), "Hello");
}

// A stand-in for GetModuleFileNameW serving one path: it cuts the answer to
// the buffer as Windows does (terminated, returns the size) or as Windows XP
// did (not terminated), and counts the calls.
struct PathSource {
    std::wstring path;
    bool terminatesCutAnswer = true;
    int calls = 0;
    DWORD operator()(wchar_t* buffer, DWORD size)
    {
        ++calls;
        if (path.size() < size) {
            path.copy(buffer, path.size());
            buffer[path.size()] = L'\0';
            return static_cast<DWORD>(path.size());
        }
        path.copy(buffer, size);
        if (terminatesCutAnswer) buffer[size - 1] = L'\0';
        return size;
    }
};

TEST(ProgramPath, ReadWholeWhateverItsLengthOrNotAtAll)
{
    struct Case {
        size_t length;
        bool whole;
        int calls;  // 260, 520, 1040, ... 32768 characters
    };
    const Case cases[] = {
        {1, true, 1},      {259, true, 1},  {260, true, 2},    {330, true, 2},     {485, true, 2},
        {520, true, 3},    {4000, true, 5}, {32767, true, 8},  {32768, false, 8}, {100000, false, 8},
    };
    for (bool terminates : {true, false}) {
        for (const Case& c : cases) {
            std::wstring path = L"C:\\";
            for (size_t i = path.size(); i < c.length; ++i) path += static_cast<wchar_t>(i % 10 == 0 ? L'\\' : L'a' + i % 26);
            path.resize(c.length);
            PathSource source{path, terminates};
            const std::wstring read = ReadWholePath(std::ref(source));
            EXPECT_EQ(read, c.whole ? path : std::wstring()) << c.length << " characters, terminated " << terminates;
            EXPECT_EQ(source.calls, c.calls) << c.length << " characters, terminated " << terminates;
        }
    }
}

TEST(ProgramPath, AFailedReadIsNoPath)
{
    int calls = 0;
    EXPECT_EQ(ReadWholePath([&](wchar_t*, DWORD) -> DWORD { return ++calls, 0; }), L"");
    EXPECT_EQ(calls, 1);
}

TEST(ProgramPath, FolderOfAPath)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\Halvane\\Halvane64.exe", L"C:\\Program Files\\Halvane"},
        {L"C:\\Halvane64.exe", L"C:"},
        {L"\\\\server\\share\\Halvane64.exe", L"\\\\server\\share"},
        {L"\\\\?\\C:\\deep\\Halvane64.exe", L"\\\\?\\C:\\deep"},
        {L"C:\\\u041F\u0440\u043E\u0433\\Halvane64.exe", L"C:\\\u041F\u0440\u043E\u0433"},
        {L"Halvane64.exe", L""},
        {L"\\Halvane64.exe", L""},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderOfPath(c.path), c.folder);
}

TEST(ProgramPath, ThisProgramsOwnPathNamesAFileThatExists)
{
    const std::wstring path = ModulePath(nullptr);
    ASSERT_FALSE(path.empty());
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ProgramFolder(), FolderOfPath(path));
    EXPECT_EQ(path.substr(path.find_last_of(L'\\') + 1), L"language_manager_tests.exe");
}

TEST_F(CraftedLibrary, SameIdGivesTheSamePointerAndAsksTheLibraryOnce)
{
    ASSERT_TRUE(language->IsLoaded());
    const char* first = language->GetString(3);
    const char* second = language->GetString(3);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "Hello");
    EXPECT_EQ(first, second);
    EXPECT_EQ(loadStringCalls, 1);
}

TEST_F(CraftedLibrary, MissingOrEmptyIdGivesNullAndAsksTheLibraryEveryTime)
{
    for (int id : {99, 4}) {  // 4 is stored with an empty text
        loadStringCalls = 0;
        EXPECT_EQ(language->GetString(id), nullptr) << id;
        EXPECT_EQ(language->GetString(id), nullptr) << id;
        EXPECT_EQ(loadStringCalls, 2) << id;
    }
}

TEST_F(CraftedLibrary, TextsComeBackUnchangedOrCutTo2047)
{
    EXPECT_STREQ(language->GetString(1), "100% sure: %s %d %% \\n");
    const char* longText = language->GetString(2);
    ASSERT_NE(longText, nullptr);
    EXPECT_EQ(std::string(longText), std::string(2047, 'x'));
}

TEST_F(CraftedLibrary, EarlierPointersStayValidWhileTheCacheGrows)
{
    const char* hello = language->GetString(3);
    for (int id = 1; id <= 2; ++id) language->GetString(id);
    EXPECT_STREQ(hello, "Hello");
    EXPECT_EQ(language->GetString(3), hello);
}

TEST_F(CraftedLibrary, SecondMenuLoadDestroysTheFirst)
{
    HMENU first = language->LoadMenuResource(IDM_MAIN);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(IsMenu(first));
    HMENU second = language->LoadMenuResource(IDM_MAIN);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(IsMenu(first));
    EXPECT_TRUE(IsMenu(second));
    EXPECT_EQ(GetMenuItemID(GetSubMenu(second, 0), 0), static_cast<UINT>(IDM_REFRESH));
    EXPECT_EQ(language->LoadMenuResource(4999), nullptr) << "a menu id the library lacks";
    EXPECT_FALSE(IsMenu(second));
}

namespace {

// Every library load and release the manager makes, through its import table.
struct LoaderCalls {
    std::vector<std::wstring> paths;
    std::vector<DWORD> flags;
    std::vector<HMODULE> loaded, freed;
    int plainLoads = 0;
};
LoaderCalls loaderCalls;
decltype(&LoadLibraryExW) realLoadLibraryExW = nullptr;
decltype(&FreeLibrary) realFreeLibrary = nullptr;
HMODULE WINAPI RecordingLoadLibraryExW(LPCWSTR path, HANDLE file, DWORD flags)
{
    HMODULE module = realLoadLibraryExW(path, file, flags);
    loaderCalls.paths.push_back(path);
    loaderCalls.flags.push_back(flags);
    loaderCalls.loaded.push_back(module);
    return module;
}
BOOL WINAPI RecordingFreeLibrary(HMODULE module)
{
    loaderCalls.freed.push_back(module);
    return realFreeLibrary(module);
}
decltype(&LoadLibraryA) realLoadLibraryA = nullptr;
HMODULE WINAPI CountingLoadLibraryA(LPCSTR path)
{
    ++loaderCalls.plainLoads;
    return realLoadLibraryA(path);
}

class LoaderWatch : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        realLoadLibraryExW = reinterpret_cast<decltype(&LoadLibraryExW)>(
            HookImport("kernel32.dll", "LoadLibraryExW", reinterpret_cast<void*>(&RecordingLoadLibraryExW)));
        realFreeLibrary = reinterpret_cast<decltype(&FreeLibrary)>(
            HookImport("kernel32.dll", "FreeLibrary", reinterpret_cast<void*>(&RecordingFreeLibrary)));
        // Imported only if something in the program still loads the old way.
        realLoadLibraryA = reinterpret_cast<decltype(&LoadLibraryA)>(
            HookImport("kernel32.dll", "LoadLibraryA", reinterpret_cast<void*>(&CountingLoadLibraryA)));
        ASSERT_NE(realLoadLibraryExW, nullptr) << "the manager must call LoadLibraryExW through the import table";
        ASSERT_NE(realFreeLibrary, nullptr);
    }
    static void TearDownTestSuite()
    {
        HookImport("kernel32.dll", "LoadLibraryExW", reinterpret_cast<void*>(realLoadLibraryExW));
        HookImport("kernel32.dll", "FreeLibrary", reinterpret_cast<void*>(realFreeLibrary));
        if (realLoadLibraryA) HookImport("kernel32.dll", "LoadLibraryA", reinterpret_cast<void*>(realLoadLibraryA));
    }
    void SetUp() override { loaderCalls = LoaderCalls(); }
};

}  // namespace

TEST_F(LoaderWatch, TheChosenFileIsMappedAsResourcesAndReleasedWithTheManager)
{
    const std::wstring file = LangDirs + L"\\crafted\\lang\\" + (SystemIsGerman() ? L"1031.dll" : L"1033.dll");
    auto* language = new CLanguageManager(LangDirs + L"\\crafted", L"lang");
    ASSERT_TRUE(language->IsLoaded());
    ASSERT_EQ(loaderCalls.paths, std::vector<std::wstring>{file});
    EXPECT_EQ(loaderCalls.flags[0], static_cast<DWORD>(LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    EXPECT_EQ(loaderCalls.plainLoads, 0);
    // Texts and menus come from such a mapping as from a loaded library.
    EXPECT_STREQ(language->GetString(3), "Hello");
    HMENU menu = language->LoadMenuResource(IDM_MAIN);
    ASSERT_TRUE(IsMenu(menu));
    EXPECT_TRUE(loaderCalls.freed.empty());
    language->Release();
    EXPECT_FALSE(IsMenu(menu));
    EXPECT_EQ(loaderCalls.freed, std::vector<HMODULE>{loaderCalls.loaded[0]});
}

TEST_F(LoaderWatch, NoFolderLoadsNothing)
{
    Manager language(L"", L"lang");
    EXPECT_FALSE(language->IsLoaded());
    EXPECT_TRUE(loaderCalls.paths.empty());
    EXPECT_EQ(loaderCalls.plainLoads, 0);
    EXPECT_EQ(language->GetString(IDS_PCI), nullptr);
}

TEST_F(LoaderWatch, ALibraryWithStartUpCodeIsReadButItsCodeNeverRuns)
{
    const std::wstring folder = LangDirs + L"\\startup";
    const std::wstring witness = folder + L"\\lang\\started.txt";
    DeleteFileW(witness.c_str());
    {
        Manager language(folder, L"lang");
        ASSERT_TRUE(language->IsLoaded());
        EXPECT_STREQ(language->GetString(IDS_PCI_DEVICES), "Devices:");  // its English texts in either file
        EXPECT_NE(language->LoadMenuResource(IDM_MAIN), nullptr);
        EXPECT_EQ(GetFileAttributesW(witness.c_str()), INVALID_FILE_ATTRIBUTES) << "its entry point ran";
    }
    // The witness works: loaded as code, the same library leaves it.
    HMODULE asCode = LoadLibraryW((folder + L"\\lang\\1033.dll").c_str());
    ASSERT_NE(asCode, nullptr);
    FreeLibrary(asCode);
    EXPECT_NE(GetFileAttributesW(witness.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileW(witness.c_str());
}

TEST(LanguageManager, OnlyTheChosenFileIsLoadedNeverTheOther)
{
    // Each folder holds one of the two libraries.
    Manager german(LangDirs + L"\\only1031", L"lang");
    Manager english(LangDirs + L"\\only1033", L"lang");
    EXPECT_EQ(german->IsLoaded(), SystemIsGerman());
    EXPECT_EQ(english->IsLoaded(), !SystemIsGerman());

    Manager missing(LangDirs + L"\\nowhere", L"lang");
    EXPECT_FALSE(missing->IsLoaded());
    EXPECT_EQ(missing->LoadMenuResource(IDM_MAIN), nullptr);
    EXPECT_EQ(missing->GetString(IDS_PCI), nullptr);
}

TEST(LanguageManager, BuiltLibraryOfTheSystemLanguageServesItsTexts)
{
    Manager language(DistDir, L"lang");
    ASSERT_TRUE(language->IsLoaded());
    const TextLanguage expected = SystemIsGerman() ? TextLanguage::German : TextLanguage::English;
    const char* devices = language->GetString(IDS_PCI_DEVICES);
    ASSERT_NE(devices, nullptr);
    // Code page 1252, as the system's 8-bit interfaces give it: a single byte for the umlaut.
    EXPECT_STREQ(devices, SystemIsGerman() ? "Ger\xE4te:" : "Devices:");
    for (size_t i = 0; i < TextCount; ++i) {
        const char* utf8 = FindText(Texts[i].id, expected);
        wchar_t wide[4096];
        char ansi[4096];
        int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 4096);
        ASSERT_GT(WideCharToMultiByte(1252, 0, wide, n, ansi, sizeof ansi, nullptr, nullptr), 0);
        EXPECT_STREQ(language->GetString(Texts[i].id), ansi) << "string " << Texts[i].id;
    }
    HMENU menu = language->LoadMenuResource(IDM_MAIN);
    ASSERT_NE(menu, nullptr);
    char title[64];
    GetMenuStringA(menu, 0, title, sizeof title, MF_BYPOSITION);
    EXPECT_STREQ(title, SystemIsGerman() ? "&Datei" : "&File");
}
