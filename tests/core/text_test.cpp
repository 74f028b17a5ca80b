// The UTF-8 decoder and the conversion to code page 1252.
#include <gtest/gtest.h>

#include <string>

#include "text/cp1252.h"
#include "text/terminal_safe.h"
#include "text/utf16.h"
#include "text/utf8.h"

namespace {

TEST(DecodeUtf8, LengthAndCodePointOrNone)
{
    struct Case {
        const char* bytes;
        size_t length;
        uint32_t codePoint;
    };
    const Case cases[] = {
        {"A", 1, 0x41},
        {"\x7F", 1, 0x7F},
        {"\xC2\x80", 2, 0x80},
        {"\xC3\xBC", 2, 0xFC},
        {"\xDF\xBF", 2, 0x7FF},
        {"\xE0\xA0\x80", 3, 0x800},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xED\x9F\xBF", 3, 0xD7FF},
        {"\xEF\xBF\xBF", 3, 0xFFFF},
        {"\xF0\x90\x80\x80", 4, 0x10000},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\x80", 0, 0},              // stray continuation byte
        {"\xC0\xAF", 0, 0},          // overlong
        {"\xC1\xBF", 0, 0},          // overlong
        {"\xE0\x9F\xBF", 0, 0},      // overlong
        {"\xED\xA0\x80", 0, 0},      // surrogate
        {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong
        {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},
        {"\xFF", 0, 0},
        {"\xC3", 0, 0},              // cut short by the end
        {"\xE2\x82", 0, 0},
        {"\xC3(", 0, 0},             // not a continuation byte
        {"\xE2\x28\xAC", 0, 0},
        {"\xF0\x9F\x98(", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        uint32_t codePoint = 0xDEAD;
        const std::string text = c.bytes;
        EXPECT_EQ(DecodeUtf8(text.data(), text.size(), 0, &codePoint), c.length);
        if (c.length > 0) {
            EXPECT_EQ(codePoint, c.codePoint);
        }
    }
}

TEST(DecodeUtf8, ReadsOnlyWithinTheGivenSize)
{
    const char text[] = "a\xC3\xBC";
    EXPECT_EQ(DecodeUtf8(text, 3, 1, nullptr), 2u);
    EXPECT_EQ(DecodeUtf8(text, 2, 1, nullptr), 0u);  // the sequence runs past the size
    EXPECT_EQ(DecodeUtf8(text, 3, 3, nullptr), 0u);  // at the end
}

TEST(Cp1252, EveryByteOfTheCodePageAndNoOther)
{
    // The bytes 0x80..0x9F hold other characters; five of them none.
    EXPECT_EQ(Utf8ToCp1252("\xE2\x82\xAC \xE2\x80\x9A \xC5\xB8 \xE2\x84\xA2", nullptr), "\x80 \x82 \x9F \x99");
    int bytes = 0;
    for (uint32_t codePoint = 0; codePoint < 0x30000; ++codePoint) {
        unsigned char byte = 0;
        if (!CodePointToCp1252(codePoint, &byte)) continue;
        ++bytes;
        if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
            EXPECT_EQ(byte, codePoint);
        } else {
            EXPECT_TRUE(byte >= 0x80 && byte <= 0x9F) << codePoint;
        }
    }
    EXPECT_EQ(bytes, 256 - 5);  // 0x81, 0x8D, 0x8F, 0x90 and 0x9D are unassigned
    unsigned char byte;
    EXPECT_FALSE(CodePointToCp1252(0x81, &byte));   // C1 controls are not the code page's 0x80..0x9F
    EXPECT_FALSE(CodePointToCp1252(0x100, &byte));
}

TEST(Cp1252, ConvertsAndCountsWhatItReplaces)
{
    struct Case {
        const char* utf8;
        const char* cp1252;
        size_t replaced;
    };
    const Case cases[] = {
        {"", "", 0},
        {"Plain 100% \"ASCII\" \\", "Plain 100% \"ASCII\" \\", 0},
        {"Hilscher Gesellschaft f\xC3\xBCr Systemautomation mbH", "Hilscher Gesellschaft f\xFCr Systemautomation mbH", 0},
        {"SideWinder\xC2\xAE 960\xC3\x97" "540 T\xC2\xB2", "SideWinder\xAE 960\xD7" "540 T\xB2", 0},
        {"\xE6\xBC\xA2\xE5\xAD\x97", "??", 2},                        // one '?' a character, not a byte
        {"a\xF0\x9F\x98\x80z", "a?z", 1},                               // four-byte sequence
        {"x\xFFy\xC3", "x?y?", 2},                                      // invalid and cut-short bytes
        {"\xED\xA0\x80", "???", 3},                                     // a surrogate: three stray bytes
        {"\xC2\x81\xC2\xA0", "?\xA0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.utf8)));
        size_t replaced = 99;
        EXPECT_EQ(Utf8ToCp1252(c.utf8, &replaced), c.cp1252);
        EXPECT_EQ(replaced, c.replaced);
    }
}

}  // namespace

TEST(Cp1252, BackToUtf8ForEveryByte)
{
    EXPECT_EQ(Cp1252ToUtf8("f\xFCr \x80 \xAE \xD7 T\xB2"), "f\xC3\xBCr \xE2\x82\xAC \xC2\xAE \xC3\x97 T\xC2\xB2");
    for (int value = 1; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        const std::string utf8 = Cp1252ToUtf8(byte);
        size_t replaced = 0;
        if (value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D) {
            EXPECT_EQ(utf8, "\xEF\xBF\xBD") << value;  // unassigned in the code page
        } else {
            EXPECT_EQ(Utf8ToCp1252(utf8, &replaced), byte) << value;
            EXPECT_EQ(replaced, 0u) << value;
        }
    }
}

TEST(TerminalSafe, ShowsWhatWouldActOnATerminal)
{
    struct Case {
        std::string in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"Intel Corporation 82801 (ICH9) [Q35]", "Intel Corporation 82801 (ICH9) [Q35]"},
        {"CD\\RW 40X \\x1b", "CD\\RW 40X \\x1b"},  // backslashes are kept as they are
        {"F\xC3\xBCr \xE2\x82\xAC \xE6\xBC\xA2 \xF0\x9F\x98\x80 \xC2\xA0", "F\xC3\xBCr \xE2\x82\xAC \xE6\xBC\xA2 \xF0\x9F\x98\x80 \xC2\xA0"},
        {"a\x1B]0;title\x07" "b", "a\\x1b]0;title\\x07" "b"},  // OSC: sets the window title
        {"line\r\nforged\tcolumn", "line\\x0d\\x0a" "forged\\x09" "column"},
        {std::string("nul\0end", 7), "nul\\x00" "end"},
        {"del\x7F", "del\\x7f"},
        {"raw\x9B" "2J", "raw\\x9b" "2J"},  // a lone byte 0x9B is no UTF-8
        {"c1 \xC2\x80 \xC2\x85 \xC2\x9B" "2J \xC2\x9F", "c1 \\u0080 \\u0085 \\u009b" "2J \\u009f"},
        {"bidi \xE2\x80\xAE \xE2\x80\xAA \xE2\x81\xA6 \xE2\x81\xA9 \xE2\x80\x8E \xD8\x9C",
         "bidi \\u202e \\u202a \\u2066 \\u2069 \\u200e \\u061c"},
        {"latin1 \xE9t\xE9", "latin1 \\xe9t\\xe9"},
        {"cut \xE2\x82", "cut \\xe2\\x82"},
        {"overlong \xC0\xAF surrogate \xED\xA0\x80", "overlong \\xc0\\xaf surrogate \\xed\\xa0\\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(TerminalSafe(c.in), c.out) << c.out;
}

TEST(Utf16, BothWaysAsWindowsConvertsThem)
{
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {u"", ""},
        {u"Halvane64.exe /json r.json", "Halvane64.exe /json r.json"},
        {u"F\u00fcr \u20ac \u041f\u0440\u043e", "F\xC3\xBCr \xE2\x82\xAC \xD0\x9F\xD1\x80\xD0\xBE"},
        {u"\U0001F600 \U0010FFFF", "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},  // surrogate pairs
        {std::u16string(1, char16_t(0)) + u"x", std::string("\0x", 2)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8FromUtf16(c.utf16.data(), c.utf16.size()), c.utf8);
        EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16);
    }
    // What has no counterpart becomes U+FFFD: lone surrogates one way,
    // bytes that start no sequence the other.
    const std::u16string lone = {char16_t(0xD800), u'a', char16_t(0xDC00)};
    EXPECT_EQ(Utf8FromUtf16(lone.data(), lone.size()), "\xEF\xBF\xBD" "a\xEF\xBF\xBD");
    EXPECT_EQ(Utf16FromUtf8("a\xFF\xC3"), (std::u16string{u'a', char16_t(0xFFFD), char16_t(0xFFFD)}));
}
