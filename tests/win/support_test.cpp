// The support library (Sennet64.dll or Sennet32.dll): its export table, start-up answers, window
// treatment, control anchoring and the about and information boxes.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "platform/sennet.h"

namespace {

// The handle of the support library, already loaded through the test's imports. Nothing is loaded
// here, so null means the import is missing.
HMODULE Sennet()
{
    return GetModuleHandleA(HALVANE_TEST_SENNET_DLL);
}

}  // namespace

// Checks the export table: six functions under fixed ordinals, the gaps between them empty, and no
// names at all.
TEST(SennetExports, SixOrdinalsAndNoNames)
{
    ASSERT_NE(Sennet(), nullptr) << "the test program imports " HALVANE_TEST_SENNET_DLL;
    struct Export {
        int ordinal;
        void* bound;
    };
    // The ordinals as the header names them must be the ones the .def binds.
    const Export exports[] = {
        {SennetOrdinalInitialize, reinterpret_cast<void*>(&SennetInitialize)},
        {SennetOrdinalShowAboutBox, reinterpret_cast<void*>(&SennetShowAboutBox)},
        {SennetOrdinalShowInfoBox, reinterpret_cast<void*>(&SennetShowInfoBox)},
        {SennetOrdinalEnableFeatures, reinterpret_cast<void*>(&SennetEnableFeatures)},
        {SennetOrdinalAnchorControls, reinterpret_cast<void*>(&SennetAnchorControls)},
        {SennetOrdinalTreatWindow, reinterpret_cast<void*>(&SennetTreatWindow)},
    };
    // The address found under each ordinal must be the very function the test calls through its
    // import.
    for (const Export& e : exports)
        EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(Sennet(), MAKEINTRESOURCEA(e.ordinal))), e.bound)
            << "ordinal " << e.ordinal;
    // These ordinals lie between or beside the used ones and must resolve to nothing.
    for (int ordinal : {1, 5, 10, 13, 15, 17})
        EXPECT_EQ(GetProcAddress(Sennet(), MAKEINTRESOURCEA(ordinal)), nullptr) << "ordinal " << ordinal;
    // Lookups by name must fail as well, DllMain included, so the table exports by ordinal only.
    for (const char* name : {"SennetInitialize", "SennetShowAboutBox", "SennetAnchorControls", "DllMain"})
        EXPECT_EQ(GetProcAddress(Sennet(), name), nullptr) << name;
}

TEST(SennetStartup, AcceptsItsInterfaceVersionAndKnownFeatures)
{
    struct Case {
        int major, minor, accepted;
    };
    // 3.4 and 3.0 are accepted while 3.5, 2.4, 4.0 and 3.-1 are refused: in these cases the major
    // must be 3 and the minor must lie from 0 to 4.
    const Case versions[] = {{3, 4, 1}, {3, 0, 1}, {3, 5, 0}, {2, 4, 0}, {4, 0, 0}, {3, -1, 0}};
    for (const Case& c : versions)
        EXPECT_EQ(SennetInitialize(c.major, c.minor, 0, 0) != 0, c.accepted != 0) << c.major << "." << c.minor;
    // The last call in the loop was refused, so enabling features must be refused as well.
    EXPECT_EQ(SennetEnableFeatures(SennetFeatureUserInterface), 0) << "after a refused start-up";

    // A successful start-up has to come before features can be enabled, and this test relies on
    // that order.
    ASSERT_NE(SennetInitialize(SennetVersionMajor, SennetVersionMinor, 0, 0), 0);
    EXPECT_NE(SennetEnableFeatures(SennetFeatureUserInterface), 0);
    // Zero asks for no feature and is accepted, while 2 is refused.
    EXPECT_NE(SennetEnableFeatures(0), 0);
    EXPECT_EQ(SennetEnableFeatures(2), 0) << "a feature this library does not have";
}

namespace {

// An in-memory dialog: resizable, with the main dialog's anchored control ids
// and one control (IDC_CATALOGUE_GROUP) that stays where it is.
class TestDialog {
public:
    // windowClass is the predefined class atom that is written after 0xFFFF.
    struct Item {
        int id;
        WORD windowClass;  // 0x0080 button, 0x0082 static
        DWORD style;
        short x, y, cx, cy;
    };

    // Builds a plain dialog template in memory and creates it as a modeless dialog. The header
    // holds the style, extended style, item count and a 300 x 200 frame, with no menu, class or
    // title, followed by one item per entry.
    explicit TestDialog(const std::vector<Item>& items)
    {
        auto word = [this](WORD w) { bytes.push_back(w); };
        auto dword = [&](DWORD d) {
            word(LOWORD(d));
            word(HIWORD(d));
        };
        // bytes holds WORDs, so an odd WORD count means an unaligned DWORD. The header is 12 WORDs
        // and each item 13, so every item after the first gets one pad word.
        auto align = [this] {
            if (bytes.size() % 2) bytes.push_back(0);
        };
        dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
        dword(0);
        word(static_cast<WORD>(items.size()));
        for (short v : {0, 0, 300, 200}) word(static_cast<WORD>(v));
        word(0);  // menu
        word(0);  // class
        word(0);  // title
        for (const Item& item : items) {
            align();
            dword(WS_CHILD | WS_VISIBLE | item.style);
            dword(0);
            for (short v : {item.x, item.y, item.cx, item.cy}) word(static_cast<WORD>(v));
            word(static_cast<WORD>(item.id));
            word(0xFFFF);
            word(item.windowClass);
            word(0);  // text
            // A zero for the creation data ends the item.
            word(0);  // creation data
        }
        // The dialog procedure handles nothing, so behaviour comes from the default dialog
        // handling and from whatever later subclasses the window.
        window = CreateDialogIndirectParamA(GetModuleHandleA(nullptr),
                                            reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), nullptr,
                                            Procedure, 0);
    }
    ~TestDialog()
    {
        if (IsWindow(window)) DestroyWindow(window);
    }
    // The control's screen rectangle mapped into the dialog's client coordinates, so rectangles
    // compare across resizes of the frame.
    RECT ControlRect(int id) const
    {
        RECT rect;
        GetWindowRect(GetDlgItem(window, id), &rect);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }

    HWND window = nullptr;

private:
    static INT_PTR CALLBACK Procedure(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
    // The template stays owned here for the whole life of the dialog.
    std::vector<WORD> bytes;  // WORD-aligned; DWORD alignment is kept by hand
};

// Uses the main dialog's control ids so that the main dialog's flag table applies to them. The
// tree is created as a plain static here; only its rectangle matters to the anchoring.
const std::vector<TestDialog::Item> AnchorItems = {
    {IDC_BAND, 0x0082, SS_WHITERECT, 0, 0, 40, 200},
    {IDC_BAND_SEPARATOR, 0x0082, SS_ETCHEDVERT, 40, 0, 1, 200},
    {IDC_CATALOGUE_GROUP, 0x0080, BS_GROUPBOX, 45, 3, 150, 38},
    {IDC_FINGERPRINT_GROUP, 0x0080, BS_GROUPBOX, 200, 3, 95, 38},
    {IDC_FINGERPRINT, 0x0082, SS_LEFT, 205, 16, 85, 20},
    {IDC_DEVICE_TREE, 0x0082, SS_LEFT, 45, 45, 250, 150},
};

// A foreign subclass, as the program's tree control installs on its dialog.
WNDPROC foreignPrevious = nullptr;
// Global counters that the test resets for each round and that the foreign procedure updates.
int foreignSizes = 0;
int foreignPings = 0;
// Counts WM_SIZE and answers WM_APP + 7 itself with 42. Every other message passes on through
// foreignPrevious, so it shows up in the results only while it is in the chain.
LRESULT CALLBACK ForeignProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SIZE) ++foreignSizes;
    if (message == WM_APP + 7) {
        ++foreignPings;
        return 42;
    }
    return CallWindowProcA(foreignPrevious, window, message, wParam, lParam);
}

// Grows the outer frame by dx and dy while keeping its position and z order.
void Resize(HWND window, int dx, int dy)
{
    RECT frame;
    GetWindowRect(window, &frame);
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + dx, frame.bottom - frame.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Left and top must stay put while right and bottom shift by the given amounts, so an anchored
// control stretches toward the edge instead of moving.
void ExpectMoved(const RECT& before, const RECT& after, int dRight, int dBottom, const char* what)
{
    EXPECT_EQ(after.left, before.left) << what;
    EXPECT_EQ(after.top, before.top) << what;
    EXPECT_EQ(after.right, before.right + dRight) << what;
    EXPECT_EQ(after.bottom, before.bottom + dBottom) << what;
}

}  // namespace

// Runs twice, subclassing the dialog before and after the library takes it over, to show that both
// procedures keep working in either chain order.
TEST(SennetAnchoring, ControlsFollowTheEdgesTheirFlagsName)
{
    for (bool foreignFirst : {true, false}) {
        SCOPED_TRACE(foreignFirst ? "foreign subclass before the hand-over" : "foreign subclass after it");
        TestDialog dialog(AnchorItems);
        ASSERT_NE(dialog.window, nullptr);
        // The counters are globals shared by both rounds, so they are reset once the new dialog
        // exists.
        foreignSizes = foreignPings = 0;
        auto subclass = [&] {
            foreignPrevious = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(dialog.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ForeignProcedure)));
        };
        if (foreignFirst) subclass();
        // Anchors the controls with the main dialog's flag table. SennetAnchorMinimumIsInitial
        // makes the size at the time of this call the smallest size the window can be dragged to.
        ASSERT_NE(SennetAnchorControls(GetModuleHandleA(nullptr), dialog.window, 0, MainControlFlagsCount,
                                       MainControlFlags, SennetAnchorMinimumIsInitial),
                  0);
        if (!foreignFirst) subclass();

        RECT frame;
        GetWindowRect(dialog.window, &frame);
        MINMAXINFO limits{};
        // Sent directly, so the answer comes from whatever procedure chain is installed at this
        // point.
        SendMessageA(dialog.window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        EXPECT_EQ(limits.ptMinTrackSize.x, frame.right - frame.left);
        EXPECT_EQ(limits.ptMinTrackSize.y, frame.bottom - frame.top);

        const int ids[] = {IDC_BAND, IDC_BAND_SEPARATOR, IDC_CATALOGUE_GROUP, IDC_FINGERPRINT_GROUP, IDC_FINGERPRINT,
                           IDC_DEVICE_TREE};
        RECT before[6];
        for (int i = 0; i < 6; ++i) before[i] = dialog.ControlRect(ids[i]);

        // 120 wider and 70 taller; the frame's borders keep their size, so the client area grows
        // by the same amounts.
        Resize(dialog.window, 120, 70);
        ExpectMoved(before[0], dialog.ControlRect(IDC_BAND), 0, 70, "band: bottom");
        ExpectMoved(before[1], dialog.ControlRect(IDC_BAND_SEPARATOR), 0, 70, "separator: bottom");
        ExpectMoved(before[2], dialog.ControlRect(IDC_CATALOGUE_GROUP), 0, 0, "catalogue group: not anchored");
        ExpectMoved(before[3], dialog.ControlRect(IDC_FINGERPRINT_GROUP), 120, 0, "fingerprint group: right");
        ExpectMoved(before[4], dialog.ControlRect(IDC_FINGERPRINT), 120, 0, "fingerprint: right");
        ExpectMoved(before[5], dialog.ControlRect(IDC_DEVICE_TREE), 120, 70, "tree: both");

        // Shrinking back by the same amounts must restore every rectangle, so no position drifts.
        Resize(dialog.window, -120, -70);
        for (int i = 0; i < 6; ++i) ExpectMoved(before[i], dialog.ControlRect(ids[i]), 0, 0, "back to the start");

        // The other subclass still sees its messages, whoever hooked first.
        EXPECT_EQ(SendMessageA(dialog.window, WM_APP + 7, 0, 0), 42);
        EXPECT_EQ(foreignPings, 1);
        // At least the two resizes must have reached the foreign procedure.
        EXPECT_GE(foreignSizes, 2);
    }
}

TEST(SennetAnchoring, RefusesBadArguments)
{
    // Covers three cases: no window; then a dialog with a null flag table and a count of 3; then a
    // negative count.
    EXPECT_EQ(SennetAnchorControls(nullptr, nullptr, 0, MainControlFlagsCount, MainControlFlags, 1), 0);
    TestDialog dialog(AnchorItems);
    EXPECT_EQ(SennetAnchorControls(nullptr, dialog.window, 0, 3, nullptr, 1), 0);
    EXPECT_EQ(SennetAnchorControls(nullptr, dialog.window, 0, -1, MainControlFlags, 1), 0);
}

namespace {

// Reads the font the control reports through WM_GETFONT into a LOGFONT that starts zeroed.
LOGFONTA FontOf(HWND window)
{
    LOGFONTA font{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

}  // namespace

TEST(SennetWindowLook, DialogGetsTheMessageFontAndCaptionsTheBoldOne)
{
    TestDialog dialog(AnchorItems);
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    // The system's message font is the reference that the treated controls must match.
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));

    // The dialog role passes the message font on to the children, checked here on three of them by
    // face and height.
    EXPECT_NE(SennetTreatWindow(dialog.window, SennetRoleDialog, 1, 0), 0);
    for (int id : {IDC_CATALOGUE_GROUP, IDC_FINGERPRINT, IDC_DEVICE_TREE}) {
        LOGFONTA font = FontOf(GetDlgItem(dialog.window, id));
        EXPECT_STREQ(font.lfFaceName, metrics.lfMessageFont.lfFaceName) << "control " << id;
        EXPECT_EQ(font.lfHeight, metrics.lfMessageFont.lfHeight) << "control " << id;
    }
    HWND caption = GetDlgItem(dialog.window, IDC_FINGERPRINT_GROUP);
    // The caption role is applied to one control after the dialog, making it bold in the same
    // face. The last check below shows that the bold font is not shared with its siblings.
    EXPECT_NE(SennetTreatWindow(caption, SennetRoleCaption, 0, 0), 0);
    EXPECT_GE(FontOf(caption).lfWeight, FW_BOLD);
    EXPECT_STREQ(FontOf(caption).lfFaceName, metrics.lfMessageFont.lfFaceName);
    EXPECT_LT(FontOf(GetDlgItem(dialog.window, IDC_FINGERPRINT)).lfWeight, FW_BOLD) << "only the caption is bold";

    EXPECT_EQ(SennetTreatWindow(nullptr, SennetRoleDialog, 1, 0), 0);
    // A null window is refused, and so is 9, which the library does not know as a role.
    EXPECT_EQ(SennetTreatWindow(dialog.window, 9, 0, 0), 0) << "an unknown role";
}

namespace {

// What a box showed, gathered while it was open, and how it is to be closed.
struct BoxSeen {
    // Filled in by the timer callback while the box is open. These are globals because a thread
    // timer passes no context.
    bool found = false;
    bool ownerEnabled = true;
    std::string caption;
    std::vector<std::string> texts;
    bool hasIcon = false;
};
enum class Closing { OkButton, Escape };

// State shared by the fixture, the timer callback and the enumeration callbacks.
BoxSeen seen;
Closing closing;
HWND boxOwner = nullptr;
int timerTicks = 0;

// Stops the enumeration at the first visible standard dialog (#32770) owned by boxOwner and writes
// it through found.
BOOL CALLBACK FindBox(HWND window, LPARAM found)
{
    char className[16];
    GetClassNameA(window, className, sizeof className);
    if (strcmp(className, "#32770") == 0 && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == boxOwner) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// Collects the texts of static children in enumeration order and notes whether an icon static
// holds an icon. Empty texts are left out, so an empty record yields no texts.
BOOL CALLBACK ReadChild(HWND child, LPARAM)
{
    char className[16];
    GetClassNameA(child, className, sizeof className);
    if (_stricmp(className, "Static") != 0) return TRUE;
    if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        seen.hasIcon = SendMessageA(child, STM_GETICON, 0, 0) != 0;
        return TRUE;
    }
    char text[1024];
    if (GetWindowTextA(child, text, sizeof text) > 0) seen.texts.push_back(text);
    return TRUE;
}

// Runs inside the box's own message loop.
void CALLBACK InspectAndClose(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    // Until the box appears the timer keeps firing. After 50 ticks of 100 ms, about five seconds,
    // it gives up and seen.found stays false.
    if (box == nullptr) {
        if (++timerTicks > 50) KillTimer(nullptr, timer);
        return;
    }
    // The timer is killed first so the box is inspected and closed only once.
    KillTimer(nullptr, timer);
    seen.found = true;
    // Read while the box is open: a modal box keeps its owner disabled.
    seen.ownerEnabled = boxOwner != nullptr && IsWindowEnabled(boxOwner);
    char caption[256];
    GetWindowTextA(box, caption, sizeof caption);
    seen.caption = caption;
    EnumChildWindows(box, ReadChild, 0);
    if (closing == Closing::OkButton) {
        // The click is sent, so it is handled at once, just as a press of OK would be.
        SendMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    } else {
        // The keys are posted to the focused control so they pass through the box's message loop,
        // where the dialog manager turns Escape into a cancel.
        PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageA(GetFocus(), WM_KEYUP, VK_ESCAPE, 0);
    }
}

// Gives each box a visible owner window, whose title is the caption the information box must show.
class SennetBoxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = CreateWindowExA(0, "STATIC", "Halvane v24.04", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500, 400,
                                nullptr, nullptr, nullptr, nullptr);
        // FindBox and InspectAndClose read the owner through this global.
        boxOwner = owner;
    }
    // The next box is inspected and closed the given way from its own message loop.
    static void Arm(Closing how)
    {
        // Arm has to run before the call that shows the box, because that call only returns after
        // the box is closed.
        seen = BoxSeen{};
        timerTicks = 0;
        closing = how;
        // A thread timer with no window fires from any message loop running on this thread,
        // including the box's modal loop.
        SetTimer(nullptr, 0, 100, InspectAndClose);
    }
    void TearDown() override { DestroyWindow(owner); }
    HWND owner = nullptr;
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
};

}  // namespace

TEST_F(SennetBoxes, AboutBoxShowsTheRecordModallyAndClosesWithOk)
{
    Arm(Closing::OkButton);
    AboutBoxRecord record{};
    record.instance = GetModuleHandleA(nullptr);
    record.owner = owner;
    record.icon = icon;
    record.productName = "Halvane";
    record.versionText = "24.04";
    record.buildNumber = 1643;
    record.copyright = "Copyright (C) 2024 ORVEL";
    record.author = "ORVEL Software";
    record.maintainer = "ORVEL Software";
    record.tagline = "PCI and USB devices at a glance";
    record.description = "Shows the devices, 100% of them & more.";
    record.notice = "No warranty.";
    SennetShowAboutBox(&record);

    ASSERT_TRUE(seen.found);
    EXPECT_FALSE(seen.ownerEnabled) << "modal to its owner";
    // Once the box has returned, its owner must be enabled again.
    EXPECT_TRUE(IsWindowEnabled(owner)) << "owner enabled again";
    EXPECT_EQ(seen.caption, "Halvane");
    EXPECT_TRUE(seen.hasIcon);
    const std::vector<std::string> expected = {
        "Halvane", "PCI and USB devices at a glance", "Version 24.04 (Build 1643)", "Copyright (C) 2024 ORVEL",
        "ORVEL Software", "Shows the devices, 100% of them & more.", "No warranty.",
    };
    // The texts in display order; author and maintainer are equal here, so the name appears only
    // once.
    EXPECT_EQ(seen.texts, expected) << "the author once when both author fields agree";
}

TEST_F(SennetBoxes, AboutBoxLeavesOutNullTextsAndClosesWithEscape)
{
    Arm(Closing::Escape);
    AboutBoxRecord record{};
    record.owner = owner;
    record.productName = "Halvane";
    record.buildNumber = 1643;
    record.author = "A. Author";
    record.maintainer = "B. Maintainer";
    SennetShowAboutBox(&record);

    ASSERT_TRUE(seen.found);
    EXPECT_FALSE(seen.hasIcon);
    // With no version text only "Build 1643" remains, null texts leave no line, and the two
    // different author fields both appear.
    EXPECT_EQ(seen.texts, (std::vector<std::string>{"Halvane", "Build 1643", "A. Author", "B. Maintainer"}));
}

TEST_F(SennetBoxes, EmptyAboutRecordStillOpensAndCloses)
{
    Arm(Closing::Escape);
    // FindBox then matches a box whose owner is null.
    boxOwner = nullptr;  // the record names no owner
    AboutBoxRecord record{};
    SennetShowAboutBox(&record);
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.texts.empty());
    // A null record opens no box and returns 0; the timer was already killed when the first box
    // was found.
    EXPECT_EQ(SennetShowAboutBox(nullptr), 0);
}

TEST_F(SennetBoxes, InfoBoxShowsItsTextUnderTheOwnersTitle)
{
    // Both ways of closing are tried with the same record.
    for (Closing how : {Closing::OkButton, Closing::Escape}) {
        Arm(how);
        InfoBoxRecord record{GetModuleHandleA(nullptr), owner, icon, "Line one.\n\nLine two with 50% and \"quotes\"."};
        SennetShowInfoBox(&record);
        ASSERT_TRUE(seen.found);
        EXPECT_FALSE(seen.ownerEnabled);
        // The caption is the owner's title, not a text taken from the record.
        EXPECT_EQ(seen.caption, "Halvane v24.04");
        EXPECT_TRUE(seen.hasIcon);
        // The text arrives verbatim, with its line breaks, percent sign and quotes.
        EXPECT_EQ(seen.texts, (std::vector<std::string>{"Line one.\n\nLine two with 50% and \"quotes\"."}));
    }
    Arm(Closing::OkButton);
    // Null instance, icon and text, with only the owner set.
    InfoBoxRecord empty{nullptr, owner, nullptr, nullptr};
    SennetShowInfoBox(&empty);
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.texts.empty());
    EXPECT_TRUE(seen.hasIcon) << "the system's information icon stands in";
}
