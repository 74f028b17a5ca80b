/*
 * Converts text between UTF-8 and code page 1252, one character at a time. Bytes below 0x80 and
 * from 0xA0 up equal their code points, so only 0x80..0x9F go through the table: a linear search
 * when encoding, an index when decoding. Utf8ToCp1252 builds on DecodeUtf8 and CodePointToCp1252,
 * while Cp1252ToUtf8 encodes by hand because every code point it meets fits in three UTF-8 bytes.
 */
#include "text/cp1252.h"

#include "text/utf8.h"

namespace {

// The code points of the bytes 0x80..0x9F; 0 where the code page has none.
const uint16_t Cp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

}  // namespace

bool CodePointToCp1252(uint32_t codePoint, unsigned char* byte)
{
    // The identity range: U+00E9 becomes byte 0xE9. Code points 0x80..0x9F fall through to the
    // table, so a C1 control finds no byte there.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        *byte = static_cast<unsigned char>(codePoint);
        return true;
    }
    for (unsigned i = 0; i < 32; ++i)
        if (Cp1252High[i] != 0 && Cp1252High[i] == codePoint) {
            *byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    return false;
}

std::string Utf8ToCp1252(const std::string& utf8, size_t* replaced)
{
    std::string out;
    size_t missing = 0;
    for (size_t at = 0; at < utf8.size();) {
        uint32_t codePoint = 0;
        size_t length = DecodeUtf8(utf8.data(), utf8.size(), at, &codePoint);
        unsigned char byte;
        // An invalid sequence and a character with no byte are treated alike, as one '?' each.
        if (length == 0 || !CodePointToCp1252(codePoint, &byte)) {
            byte = '?';
            ++missing;
        }
        out += static_cast<char>(byte);
        // After an invalid byte the loop steps one byte and tries again, so "\xC3(" becomes "?(".
        at += length ? length : 1;
    }
    if (replaced) *replaced = missing;
    return out;
}

std::string Cp1252ToUtf8(const std::string& cp1252)
{
    std::string out;
    out.reserve(cp1252.size());
    for (unsigned char byte : cp1252) {
        uint32_t codePoint = byte;
        // Unassigned bytes become U+FFFD, which takes the three-byte branch below.
        if (byte >= 0x80 && byte < 0xA0) codePoint = Cp1252High[byte - 0x80] ? Cp1252High[byte - 0x80] : 0xFFFD;
        if (codePoint < 0x80) {
            out += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            out += static_cast<char>(0xC0 | (codePoint >> 6));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            // The table holds 16-bit values and U+FFFD is below 0x10000, so three bytes are
            // enough.
            out += static_cast<char>(0xE0 | (codePoint >> 12));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }
    return out;
}
