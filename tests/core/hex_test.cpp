// Hexadecimal identifiers in and out: the one reader and writer of hex digits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "catalogue/hex.h"

namespace {

// FormatHex writes what printf's "%0*x" writes, for identifiers of every size.
TEST(FormatHex, AsPrintfWritesIt)
{
    const uint32_t values[] = {0, 1, 0xF, 0x10, 0xA7, 0x8086, 0xFFFF, 0x10000, 0x18086, 0xABCDEF, 0x7FFFFFFF, 0xFFFFFFFF};
    for (uint32_t value : values)
        for (int width : {0, 1, 4, 8}) {
            char expected[16], got[16];
            std::memset(got, 'X', sizeof got);
            std::snprintf(expected, sizeof expected, "%0*x", width, value);
            size_t length = FormatHex(value, width, got);
            EXPECT_STREQ(got, expected) << value << " width " << width;
            EXPECT_EQ(length, std::strlen(expected));
        }
    char wide[16];
    EXPECT_EQ(FormatHex(0x12, 12, wide), 8u);  // never more than eight digits
    EXPECT_STREQ(wide, "00000012");
}

TEST(ReadHex, DigitsPrefixAndWhereReadingStops)
{
    const struct {
        const char* text;
        bool prefix;
        uint32_t value;
        size_t digits;
        size_t end;
    } cases[] = {
        {"8086", true, 0x8086, 4, 4},         {"0x8086\n", true, 0x8086, 4, 6},
        {"0X1f", true, 0x1F, 2, 4},           {"0x1f", false, 0, 1, 1},  // without prefix: "0", then 'x' stops
        {"0x", true, 0, 0, 2},                {"", true, 0, 0, 0},
        {"aBcD", true, 0xABCD, 4, 4},         {"12G4", true, 0x12, 2, 2},
        {"00x1", true, 0, 2, 2},              {" 1", true, 0, 0, 0},
        {"123456789", true, 0x23456789, 9, 9},  // only the last eight digits survive
        {"FFFFFFFF", false, 0xFFFFFFFF, 8, 8},
    };
    for (const auto& c : cases) {
        HexDigits r = ReadHex(c.text, std::strlen(c.text), c.prefix);
        EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(r.digits, c.digits) << '"' << c.text << '"';
        EXPECT_EQ(r.end, c.end) << '"' << c.text << '"';
    }
}

// Reading stops at length: each cut of "0x1ab4" in a heap buffer of exactly
// that size (no terminator), so a read past it is caught by the sanitizers.
TEST(ReadHex, NeverReadsPastLength)
{
    const char full[] = "0x1ab4";
    const uint32_t values[] = {0, 0, 0, 0x1, 0x1A, 0x1AB, 0x1AB4};
    for (size_t length = 0; length <= 6; ++length) {
        char* exact = new char[length ? length : 1];
        std::memcpy(exact, full, length);
        HexDigits r = ReadHex(exact, length, true);
        delete[] exact;
        EXPECT_EQ(r.value, values[length]) << length;
        EXPECT_LE(r.end, length);
    }
}

}  // namespace
