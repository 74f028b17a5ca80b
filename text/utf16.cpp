/*
 * Converts between UTF-16 and UTF-8 code point by code point, with AppendUtf8 doing the encoding.
 * Ill-formed input in either direction becomes U+FFFD, and conversion carries on.
 */
#include "text/utf16.h"

#include "text/utf8.h"

namespace {

void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string Utf8FromUtf16(const char16_t* text, size_t length)
{
    std::string out;
    // Each unit yields at least one byte.
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = text[i];
        // A high surrogate is joined only when a low one follows. D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string Utf16FromUtf8(const std::string& text)
{
    std::u16string out;
    // No text needs more units than bytes, because four bytes give only two units.
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        uint32_t c = 0xFFFD;
        const size_t length = DecodeUtf8(text.data(), text.size(), at, &c);
        at += length ? length : 1;
        if (!length) c = 0xFFFD;
        // This reverses the join: 0x1F600 - 0x10000 = 0xF600 splits into D800 + 0x3D and DC00 +
        // 0x200.
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}
