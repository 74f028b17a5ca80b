// CLanguageManager against a crafted library and the built language libraries.
// Runs twice under Wine: with an English and with a German system language
// (HALVANE_EXPECT_LANGID names which one the run must have).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "lang/language_manager.h"
#include "lang/texts/text_ids.h"
#include "lang/texts/texts.h"
#include "tests/win/test_paths.h"
#include "tests/win/iat_hook.h"

namespace {

const std::string LangDirs = WindowsPath(HALVANE_TEST_LANGDIRS);
const std::string DistDir = WindowsPath(HALVANE_TEST_DIST_DIR);

bool SystemIsGerman()
{
    return (GetSystemDefaultLangID() & 0x3FF) == 7;
}

// The managers are destroyed only through Release.
struct Manager {
    CLanguageManager* manager;
    Manager(const std::string& base, const char* subdirectory)
        : manager(new CLanguageManager(base.c_str(), subdirectory)) {}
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
    Manager language{LangDirs + "\\crafted", "lang"};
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
        const char* file;
    };
    const Case cases[] = {
        {0x0407, "1031.dll"}, {0x0807, "1031.dll"}, {0x0C07, "1031.dll"}, {0x1007, "1031.dll"},
        {0x1407, "1031.dll"}, {0x0007, "1031.dll"}, {0x0409, "1033.dll"}, {0x0809, "1033.dll"},
        {0x040C, "1033.dll"}, {0x0410, "1033.dll"}, {0x0413, "1033.dll"}, {0x0000, "1033.dll"},
        {0x0417, "1033.dll"},  // Romansh: primary language 0x17, not German despite the low digit
        {0x0607, "1033.dll"},  // primary language 0x207: all ten low bits count, not just a byte
    };
    for (const Case& c : cases) {
        char path[LanguagePathSize];
        FormatLanguageLibraryPath(path, sizeof path, c.language, "C:\\Program Files\\Halvane", "lang");
        EXPECT_EQ(std::string(path), std::string("C:\\Program Files\\Halvane\\lang\\") + c.file)
            << "language 0x" << std::hex << c.language;
    }
}

TEST(LanguageLibraryPath, LongPathIsCutToTheBufferAndTheRestIsClear)
{
    char path[LanguagePathSize];
    memset(path, 'z', sizeof path);
    const std::string base(600, 'b');
    FormatLanguageLibraryPath(path, sizeof path, 0x0409, base.c_str(), "lang");
    EXPECT_EQ(strlen(path), LanguagePathSize - 1);
    EXPECT_EQ(std::string(path), base.substr(0, LanguagePathSize - 1));

    memset(path, 'z', sizeof path);
    FormatLanguageLibraryPath(path, sizeof path, 0x0409, "C:", "lang");
    EXPECT_EQ(std::string(path), "C:\\lang\\1033.dll");
    for (size_t i = strlen(path); i < sizeof path; ++i) ASSERT_EQ(path[i], '\0') << "byte " << i;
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

TEST(LanguageManager, ReleaseFreesTheMenuAndUnloadsTheLibrary)
{
    const std::string file = LangDirs + "\\crafted\\lang\\" + (SystemIsGerman() ? "1031.dll" : "1033.dll");
    auto* language = new CLanguageManager((LangDirs + "\\crafted").c_str(), "lang");
    ASSERT_TRUE(language->IsLoaded());
    ASSERT_NE(GetModuleHandleA(file.c_str()), nullptr);
    HMENU menu = language->LoadMenuResource(IDM_MAIN);
    ASSERT_TRUE(IsMenu(menu));
    language->Release();
    EXPECT_FALSE(IsMenu(menu));
    EXPECT_EQ(GetModuleHandleA(file.c_str()), nullptr);
}

TEST(LanguageManager, OnlyTheChosenFileIsLoadedNeverTheOther)
{
    // Each folder holds one of the two libraries.
    Manager german(LangDirs + "\\only1031", "lang");
    Manager english(LangDirs + "\\only1033", "lang");
    EXPECT_EQ(german->IsLoaded(), SystemIsGerman());
    EXPECT_EQ(english->IsLoaded(), !SystemIsGerman());

    Manager missing(LangDirs + "\\nowhere", "lang");
    EXPECT_FALSE(missing->IsLoaded());
    EXPECT_EQ(missing->LoadMenuResource(IDM_MAIN), nullptr);
    EXPECT_EQ(missing->GetString(IDS_PCI), nullptr);
}

TEST(LanguageManager, BuiltLibraryOfTheSystemLanguageServesItsTexts)
{
    Manager language(DistDir, "lang");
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
