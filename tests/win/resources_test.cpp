// The resources of the built program and language libraries, read back from
// the files in the distributable folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "lang/texts/text_ids.h"
#include "lang/texts/texts.h"
#include "tests/win/test_paths.h"

namespace {

// Two levels are needed so that HALVANE_TEST_BITS is expanded before # turns it into text; with
// one level the macro's own name would become the string.
#define STRINGIFY2(x) #x
#define STRINGIFY(x) STRINGIFY2(x)
// With HALVANE_TEST_BITS defined as 64, Bits is "64" and ProgramFile ends in "64.exe", so one
// source tests either build.
const std::string Bits = STRINGIFY(HALVANE_TEST_BITS);
const std::string DistDir = WindowsPath(HALVANE_TEST_DIST_DIR);
const std::string ProgramFile = DistDir + "\\Halvane" + Bits + ".exe";

// Owns one module handle that is mapped only for its resources, so no entry point runs and a build
// of the other bitness can still be read. The handle is null when the file cannot be loaded, and
// it is freed on destruction.
struct ResourceModule {
    HMODULE module;
    explicit ResourceModule(const std::string& path)
        : module(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~ResourceModule()
    {
        if (module != nullptr) FreeLibrary(module);
    }
    // The raw bytes of one resource, empty when it is missing.
    std::vector<BYTE> Bytes(const char* type, int id) const
    {
        // The id is passed as an integer resource name, and the type is an integer resource as
        // well, such as 5 for dialogs or 3 for icon images.
        HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
        if (found == nullptr) return {};
        auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
        // The bytes are copied into the vector, so the result stays usable after the module is
        // freed.
        return std::vector<BYTE>(data, data + SizeofResource(module, found));
    }
};

// Reads the fields of an extended dialog template in order.
struct TemplateReader {
    // at is the byte offset of the next field, counted from the start of the template, and every
    // read advances it.
    const std::vector<BYTE>& bytes;
    size_t at = 0;
    WORD Word()
    {
        WORD v;
        // Taking the address of element at + 1 through at() makes the read throw std::out_of_range
        // when either byte lies past the end. Stepping back one gives the start of the field, and
        // memcpy avoids an unaligned WORD load.
        memcpy(&v, &bytes.at(at + 1) - 1, 2);
        at += 2;
        return v;
    }
    DWORD Dword()
    {
        // The low word comes first because the template is little-endian. Reading it in its own
        // statement fixes the order of the two reads, so bytes 34 12 78 56 give 0x56781234.
        DWORD v = Word();
        return v | static_cast<DWORD>(Word()) << 16;
    }
    short Short() { return static_cast<short>(Word()); }
    std::string Text()
    {
        std::string s;
        // Reads UTF-16 units up to and including the terminating zero, and an immediate zero gives
        // "". Any unit of 0x80 or above becomes '?', so only ASCII text compares exactly.
        for (WORD c = Word(); c != 0; c = Word()) s += c < 0x80 ? static_cast<char>(c) : '?';
        return s;
    }
    // A name or ordinal: 0xFFFF then the ordinal, or a text.
    std::string NameOrOrdinal()
    {
        // Peeks at the two bytes without advancing, so the text branch still reads them as its
        // first unit.
        if (bytes.at(at) == 0xFF && bytes.at(at + 1) == 0xFF) {
            at += 2;
            // Ordinal 101, for example, comes out as "#101", which is the form the expected values
            // use.
            return "#" + std::to_string(Word());
        }
        return Text();
    }
    // Rounds up to a multiple of 4: 13 becomes 16, and 16 stays 16.
    void AlignDword() { at = (at + 3) & ~static_cast<size_t>(3); }
};

// The expected fields of one control. The test compares them in the order the extended item
// template stores them, not in the order of this struct.
struct DialogItem {
    int id;
    const char* windowClass;
    const char* text;
    DWORD style;
    short x, y, width, height;
};

// Listed in the order the controls appear in the template, because the test walks both in step.
// The number of entries must equal the template's item count.
const DialogItem MainDialogItems[] = {
    {IDC_BAND, "STATIC", "", 0x50000006, 0, 0, 43, 227},
    {IDC_BAND_SEPARATOR, "STATIC", "", 0x50000011, 43, 0, 1, 226},
    {IDC_ICON_PICTURE, "STATIC", "", 0x50000A4D, 5, 5, 32, 29},
    {IDC_CATALOGUE_GROUP, "BUTTON", "GROUP", 0x50008007, 48, 3, 192, 38},
    {IDC_PCI_LABEL, "STATIC", "TEXT", 0x50020002, 53, 16, 20, 10},
    {IDC_PCI_VENDOR_LABEL, "STATIC", "TEXT", 0x50020002, 77, 16, 40, 10},
    {IDC_PCI_VENDOR_COUNT, "STATIC", "TEXT", 0x50020000, 121, 16, 33, 10},
    {IDC_PCI_DEVICE_LABEL, "STATIC", "TEXT", 0x50020002, 158, 16, 40, 10},
    {IDC_PCI_DEVICE_COUNT, "STATIC", "TEXT", 0x50020000, 202, 16, 33, 10},
    {IDC_USB_LABEL, "STATIC", "TEXT", 0x50020002, 53, 28, 20, 10},
    {IDC_USB_VENDOR_LABEL, "STATIC", "TEXT", 0x50020002, 77, 28, 40, 10},
    {IDC_USB_VENDOR_COUNT, "STATIC", "TEXT", 0x50020000, 121, 28, 33, 10},
    {IDC_USB_DEVICE_LABEL, "STATIC", "TEXT", 0x50020002, 158, 28, 40, 10},
    {IDC_USB_DEVICE_COUNT, "STATIC", "TEXT", 0x50020000, 202, 28, 33, 10},
    {IDC_FINGERPRINT_GROUP, "BUTTON", "GROUP", 0x50008007, 244, 3, 140, 38},
    {IDC_FINGERPRINT, "STATIC", "", 0x50020000, 249, 16, 131, 20},
    {IDC_DEVICE_TREE, "SysTreeView32", "", 0x50811805, 48, 45, 336, 178},
};

}  // namespace

// Walks the dialog resource field by field in the extended template's layout: the header, then the
// font, then each item. Any change to the dialog's layout therefore shows up here.
TEST(ProgramResources, MainDialogTemplateIsAsDesigned)
{
    ResourceModule program(ProgramFile);
    ASSERT_NE(program.module, nullptr) << ProgramFile;
    // Resource type 5 is the standard dialog type.
    std::vector<BYTE> bytes = program.Bytes(MAKEINTRESOURCEA(5), IDD_MAIN);
    ASSERT_FALSE(bytes.empty());
    TemplateReader in{bytes};
    EXPECT_EQ(in.Word(), 1);       // dlgVer
    EXPECT_EQ(in.Word(), 0xFFFF);  // signature of the extended template
    EXPECT_EQ(in.Dword(), 0u);     // help id
    EXPECT_EQ(in.Dword(), 0u);     // extended style
    // The dialog's style, compared as one whole value.
    EXPECT_EQ(in.Dword(), 0x90CF0AC0u);
    const WORD count = in.Word();
    // The item count; it is checked again against MainDialogItems before the item loop.
    EXPECT_EQ(count, 17);
    EXPECT_EQ(in.Short(), 0);
    EXPECT_EQ(in.Short(), 0);
    // x, y, width and height, in dialog units.
    EXPECT_EQ(in.Short(), 389);
    EXPECT_EQ(in.Short(), 227);
    // The dialog names the placeholder menu by ordinal; the next test loads that menu.
    EXPECT_EQ(in.NameOrOrdinal(), "#" + std::to_string(IDM_PLACEHOLDER));
    EXPECT_EQ(in.NameOrOrdinal(), "");  // the default dialog class
    EXPECT_EQ(in.Text(), "DLG_MAIN");
    EXPECT_EQ(in.Word(), 8);           // points
    EXPECT_EQ(in.Word(), 400);         // weight
    // The italic flag and the character set are single bytes, so they are read straight from the
    // vector and the cursor is stepped by hand.
    EXPECT_EQ(bytes.at(in.at), 0);     // not italic
    EXPECT_EQ(bytes.at(in.at + 1), 0);  // character set
    in.at += 2;
    EXPECT_EQ(in.Text(), "MS Sans Serif");

    // Asserting here keeps the loop from comparing items against a template of another length.
    ASSERT_EQ(count, sizeof MainDialogItems / sizeof MainDialogItems[0]);
    for (const DialogItem& expected : MainDialogItems) {
        SCOPED_TRACE("control " + std::to_string(expected.id));
        // Each item starts on a 4-byte boundary counted from the start of the template, so the
        // padding after the previous item varies.
        in.AlignDword();
        EXPECT_EQ(in.Dword(), 0u);  // help id
        EXPECT_EQ(in.Dword(), 0u);  // extended style
        EXPECT_EQ(in.Dword(), expected.style);
        EXPECT_EQ(in.Short(), expected.x);
        EXPECT_EQ(in.Short(), expected.y);
        EXPECT_EQ(in.Short(), expected.width);
        EXPECT_EQ(in.Short(), expected.height);
        // In the extended item the id is a full DWORD and comes after the size fields.
        EXPECT_EQ(in.Dword(), static_cast<DWORD>(expected.id));
        EXPECT_EQ(in.NameOrOrdinal(), expected.windowClass);
        EXPECT_EQ(in.NameOrOrdinal(), expected.text);
        // This word is the byte count of the creation data, which is then skipped; a count of zero
        // skips nothing.
        in.at += in.Word();  // creation data
    }
    // Every field read goes through at(), but the final skip is not a read, so it is bounded here.
    EXPECT_LE(in.at, bytes.size());
}

TEST(ProgramResources, PlaceholderMenuHasOnePlainItem)
{
    ResourceModule program(ProgramFile);
    HMENU menu = LoadMenuA(program.module, MAKEINTRESOURCEA(IDM_PLACEHOLDER));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 1);
    char text[16] = "";
    // The item is read by position 0. The 16-character buffer holds the expected text and cuts off
    // longer ones, which then fail the compare.
    GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "MENU");
    EXPECT_EQ(GetMenuItemID(menu, 0), 0u);
    EXPECT_EQ(GetSubMenu(menu, 0), nullptr);
    DestroyMenu(menu);
}

// Every size the shell asks for from 100 % to 200 % (title bar, taskbar,
// Alt+Tab, Start menu) and the large views, so none is scaled from another.
// Up to 64 pixels the images are bitmaps; 256 is a PNG file, as Windows Vista
// and later read it (the file's own test compares every pixel with the drawing).
TEST(ProgramResources, IconGroupHoldsEverySizeAt32Bits)
{
    ResourceModule program(ProgramFile);
    const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
    const int count = sizeof sizes / sizeof sizes[0];
    // Type 14 is the icon group: a 6-byte header followed by one 14-byte entry per image, so eight
    // sizes give 6 + 8 * 14 = 118 bytes.
    std::vector<BYTE> group = program.Bytes(MAKEINTRESOURCEA(14), IDI_APP);
    ASSERT_EQ(group.size(), 6u + count * 14);
    // Little-endian words are assembled by hand: bytes 2 and 3 hold the type, bytes 4 and 5 the
    // image count.
    EXPECT_EQ(group[2] | group[3] << 8, 1);  // type: icon
    EXPECT_EQ(group[4] | group[5] << 8, count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(std::to_string(sizes[i]) + " pixels");
        const BYTE* entry = &group[6 + 14 * i];
        // Width and height are single bytes. 256 & 0xFF is 0, which is the value the format uses
        // for 256; every other size stays itself.
        EXPECT_EQ(entry[0], sizes[i] & 0xFF);  // 0 stands for 256
        EXPECT_EQ(entry[1], sizes[i] & 0xFF);
        // Bytes 6 and 7 of an entry hold the bit count, and bytes 12 and 13 hold the id of the
        // image resource.
        EXPECT_EQ(entry[6] | entry[7] << 8, 32);  // bits per pixel
        const int id = entry[12] | entry[13] << 8;
        // The images are numbered from 1 in the order of sizes, so the 256-pixel image is id 8.
        EXPECT_EQ(id, i + 1);
        // Type 3 is a single icon image, found under the id that the group entry names.
        std::vector<BYTE> image = program.Bytes(MAKEINTRESOURCEA(3), id);
        if (sizes[i] == 256) {
            // Signature, then the header chunk: 256 x 256, 8 bits, RGBA.
            const BYTE png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0, 0, 1, 0, 0, 0, 1, 0, 8, 6};
            ASSERT_GE(image.size(), sizeof png);
            EXPECT_EQ(memcmp(image.data(), png, sizeof png), 0);
            // A raw 32-bit 256 x 256 image alone takes 256 * 256 * 4 = 262144 bytes, four times
            // this limit.
            EXPECT_LT(image.size(), 64u * 1024);  // compressed, not a bitmap in disguise
            continue;
        }
        // 40 bytes of BITMAPINFOHEADER come first, then size * size pixels of 4 bytes each. A
        // 16-pixel image therefore needs at least 40 + 1024 = 1064 bytes; the mask that follows is
        // not checked.
        ASSERT_GE(image.size(), 40u + sizes[i] * sizes[i] * 4);
        BITMAPINFOHEADER header;
        memcpy(&header, image.data(), sizeof header);
        // Only the width is compared, because the height of an icon image also counts its mask and
        // so differs from the size.
        EXPECT_EQ(header.biWidth, sizes[i]);
        EXPECT_EQ(header.biBitCount, 32);
        // Drawn, not blank: some pixels opaque, the corners transparent.
        const BYTE* pixels = image.data() + 40;
        int opaque = 0;
        // Counts the pixels whose alpha byte, the fourth byte of each BGRA quad, is 0xFF.
        for (int p = 0; p < sizes[i] * sizes[i]; ++p) opaque += pixels[4 * p + 3] == 0xFF;
        // More than a third must be opaque: for 16 pixels, more than 256 / 3 = 85.
        EXPECT_GT(opaque, sizes[i] * sizes[i] / 3);
        // The alpha of the first stored pixel, which is a corner of the image.
        EXPECT_EQ(pixels[3], 0);
    }
    // 72 and 96 are not in the group, so the system must pick an image and scale it; all three
    // loads must still succeed.
    for (int size : {48, 72, 96}) {
        HICON icon = static_cast<HICON>(LoadImageA(program.module, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, size, size, 0));
        EXPECT_NE(icon, nullptr) << size;
        if (icon != nullptr) DestroyIcon(icon);
    }
}

// The system decodes the PNG image: loaded at 256 pixels, the icon is the
// drawing, the chip's body opaque and blue, the corners transparent.
TEST(ProgramResources, LargestIconLoadsFromItsPng)
{
    ResourceModule program(ProgramFile);
    // With flags 0 the icon is loaded at exactly 256 x 256, the size of the PNG image.
    HICON icon = static_cast<HICON>(LoadImageA(program.module, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, 256, 256, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    // GetIconInfo hands back two bitmaps that the caller owns; both are deleted below.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAPINFO format{};
    // Requests top-down 32-bit pixels with zeroed compression (BI_RGB), so pixels[row * 256 +
    // column] addresses the image directly.
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = 256;
    format.bmiHeader.biHeight = -256;  // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    std::vector<DWORD> pixels(256 * 256);
    HDC screen = GetDC(nullptr);
    BITMAP color{};
    GetObjectA(info.hbmColor, sizeof color, &color);
    // Copies all 256 rows into pixels. The DC only serves the conversion and is released straight
    // after.
    const int rows = GetDIBits(screen, info.hbmColor, 0, 256, pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // Everything is released before the first ASSERT, which would otherwise return early and leak
    // the handles.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    EXPECT_EQ(color.bmWidth, 256);
    EXPECT_EQ(color.bmHeight, 256);
    ASSERT_EQ(rows, 256);
    // Each DWORD reads as 0xAARRGGBB, so >> 24 is alpha, & 0xFF is blue and (>> 16) & 0xFF is red.
    EXPECT_EQ(pixels[0] >> 24, 0u);                   // top-left corner: transparent
    EXPECT_EQ(pixels[255 * 256 + 255] >> 24, 0u);     // bottom-right corner
    // Row 140, column 60 of the top-down image.
    const DWORD body = pixels[140 * 256 + 60];        // on the package, off the tree
    EXPECT_EQ(body >> 24, 0xFFu);
    EXPECT_GT(body & 0xFF, (body >> 16) & 0xFF) << std::hex << body;  // more blue than red
}

TEST(ProgramResources, ManifestAsksForAdministratorAndCommonControls6)
{
    ResourceModule program(ProgramFile);
    // Type 24 is the manifest type, and id 1 is the manifest the loader reads for an executable.
    std::vector<BYTE> bytes = program.Bytes(MAKEINTRESOURCEA(24), 1);
    const std::string manifest(bytes.begin(), bytes.end());
    const char* inOrder[] = {
        R"(<assemblyIdentity version="4.0.0.0" processorArchitecture="*" name="com.orvel.software.halvane" type="win32"/>)",
        "<description>Halvane</description>",
        R"(<assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" )"
        R"(processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>)",
        R"(<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>)",
        "{e2011457-1546-43c5-a5fe-008deee3d3f0}",
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
    };
    size_t at = 0;
    // Each part is searched from where the previous one was found, so the parts must appear in
    // this order. A missing part stops the test and names itself.
    for (const char* part : inOrder) {
        size_t found = manifest.find(part, at);
        ASSERT_NE(found, std::string::npos) << part;
        at = found;
    }
    // There must be no second manifest under id 2.
    EXPECT_EQ(program.Bytes(MAKEINTRESOURCEA(24), 2).size(), 0u) << "one manifest only";
}

// Sharp at every display scale: per-monitor (v2 where it exists) awareness,
// declared where every Windows since Vista reads it, with the older element
// as the fallback of the systems that lack the newer one.
TEST(ProgramResources, ManifestDeclaresPerMonitorDpiAwareness)
{
    ResourceModule program(ProgramFile);
    std::vector<BYTE> bytes = program.Bytes(MAKEINTRESOURCEA(24), 1);
    const std::string manifest(bytes.begin(), bytes.end());
    // Both elements may appear anywhere in the manifest; their order is not checked.
    EXPECT_NE(manifest.find(R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)"),
              std::string::npos);
    EXPECT_NE(manifest.find(R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">)"
                            "PerMonitorV2, PerMonitor</dpiAwareness>"),
              std::string::npos);
}

TEST(ProgramResources, VersionResourceNamesTheBuild)
{
    DWORD ignored = 0;
    // The size of the whole version block; it is 0 when the file has none, and then the test ends
    // here.
    const DWORD size = GetFileVersionInfoSizeA(ProgramFile.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(ProgramFile.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root path "\\" yields the fixed-size part of the version block.
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // Major and minor make up the high DWORD, build and revision the low one, so 0x00000005 and
    // (128 << 16) | 1643 read as 0.5.128.1643.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00000005u);
    EXPECT_EQ(fixed->dwFileVersionLS, (128u << 16) | 1643u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00000005u);
    EXPECT_EQ(fixed->dwProductVersionLS, (128u << 16) | 1643u);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    struct Value {
        const char* name;
        std::string text;
    };
    // Each value is looked up in the string table for language 0 and code page 0, the pair the
    // Translation entry below must name.
    const Value values[] = {
        {"CompanyName", "ORVEL"},
        {"FileDescription", "ORVELs Halvane " + Bits + " Bit"},
        {"FileVersion", "24.04"},
        {"InternalName", "Halvane"},
        {"OriginalFilename", "Halvane" + Bits + ".exe"},
        {"ProductName", "Halvane"},
        {"ProductVersion", "24.04"},
    };
    for (const Value& value : values) {
        char* text = nullptr;
        // For example, "\\StringFileInfo\\00000000\\ProductName".
        const std::string query = std::string("\\StringFileInfo\\00000000\\") + value.name;
        ASSERT_TRUE(VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&text), &length)) << value.name;
        EXPECT_EQ(std::string(text), value.text) << value.name;
    }
    char* copyright = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\00000000\\LegalCopyright",
                               reinterpret_cast<void**>(&copyright), &length));
    EXPECT_NE(std::string(copyright).find("ORVEL"), std::string::npos);
    DWORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    // Exactly one language and code page pair of two WORDs, and both must be zero.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(*translation, 0u);
}

namespace {

// Walks a menu depth first and adds the id of every item that is neither a popup nor a separator.
// The multiset keeps duplicates, so a command listed twice makes the later comparison fail. A
// command placed directly at depth 0 sets *topLevelHasCommand.
void CollectCommands(HMENU menu, std::multiset<int>* commands, int depth, bool* topLevelHasCommand)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        HMENU popup = GetSubMenu(menu, i);
        if (popup != nullptr) {
            // Popups are recursed into but not recorded themselves.
            CollectCommands(popup, commands, depth + 1, topLevelHasCommand);
            continue;
        }
        MENUITEMINFOA item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_ID;
        // TRUE makes i a position rather than a command id.
        GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &item);
        if (item.fType & MFT_SEPARATOR) continue;
        if (depth == 0) *topLevelHasCommand = true;
        commands->insert(static_cast<int>(item.wID));
    }
}

}  // namespace

TEST(LanguageLibraries, MenuHoldsEveryCommandOnceInsidePopups)
{
    // 1031 and 1033 are the German and English language ids, and each library must carry the same
    // set of commands.
    for (const char* file : {"1031.dll", "1033.dll"}) {
        SCOPED_TRACE(file);
        ResourceModule library(DistDir + "\\lang\\" + file);
        ASSERT_NE(library.module, nullptr);
        HMENU menu = LoadMenuA(library.module, MAKEINTRESOURCEA(IDM_MAIN));
        ASSERT_NE(menu, nullptr);
        std::multiset<int> commands;
        bool topLevelHasCommand = false;
        CollectCommands(menu, &commands, 0, &topLevelHasCommand);
        // Equal multisets mean each of the six commands appears exactly once and no other command
        // appears.
        EXPECT_EQ(commands, (std::multiset<int>{IDM_REFRESH, IDM_PRINT, IDM_SAVE, IDM_EXIT, IDM_INFO, IDM_ABOUT}));
        EXPECT_FALSE(topLevelHasCommand);
        DestroyMenu(menu);
    }
}

TEST(LanguageLibraries, EveryStringIdIsPresentInBothLanguagesAsWritten)
{
    // Every string id the program loads; each one must exist in both libraries.
    const int programIds[] = {
        IDS_ABOUT_LINE1, IDS_ABOUT_LINE2, IDS_ABOUT_LINE3, IDS_REPORT_SUBTITLE, IDS_PRINT_FAILED,
        IDS_REPORT_SYSTEM, IDS_REPORT_FINGERPRINT, IDS_REPORT_END, IDS_SCANNING, IDS_MACHINE_FINGERPRINT,
        IDS_SAVED, IDS_SAVE_FAILED, IDS_SAVE_TITLE, IDS_INFO_TEXT, IDS_INFO_LISTS, IDS_CATALOGUE_CAPTION, IDS_PCI,
        IDS_PCI_VENDORS, IDS_PCI_DEVICES, IDS_USB, IDS_USB_VENDORS, IDS_USB_DEVICES, IDS_FINGERPRINT_CAPTION,
        IDS_NOTHING_DETECTED, IDS_REPORT_SANITIZED,
    };
    for (auto [file, language] : {std::pair{"1031.dll", TextLanguage::German}, {"1033.dll", TextLanguage::English}}) {
        ResourceModule library(DistDir + "\\lang\\" + file);
        ASSERT_NE(library.module, nullptr) << file;
        for (int id : programIds) {
            // The expected text comes from the program's own UTF-8 table for that language.
            const char* utf8 = FindText(id, language);
            ASSERT_NE(utf8, nullptr) << "string " << id << " has no text in the table";
            wchar_t expected[4096];
            // -1 converts through the terminator. MB_ERR_INVALID_CHARS makes invalid UTF-8 fail
            // with 0 instead of passing through with replaced characters.
            ASSERT_GT(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, expected, 4096), 0);
            wchar_t stored[4096];
            // Returns the length without the terminator, or 0 when the library lacks the id.
            const int length = LoadStringW(library.module, static_cast<UINT>(id), stored, 4096);
            EXPECT_GT(length, 0) << file << " lacks string " << id;
            // The stored string is cut to its returned length while the expected one ends at its
            // terminator, so both compare exactly as written.
            EXPECT_EQ(std::wstring(stored, static_cast<size_t>(length)), std::wstring(expected))
                << file << " string " << id;
        }
    }
}
