// Hexadecimal identifiers in and out.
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

}  // namespace
