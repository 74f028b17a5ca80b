/*
 * Decodes one UTF-8 sequence. The lead byte fixes the length and its payload bits, and it narrows
 * the second byte's range to rule out overlong forms, surrogates and values past U+10FFFF.
 */
#include "text/utf8.h"

size_t DecodeUtf8(const char* text, size_t size, size_t at, uint32_t* codePoint)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (at >= size) return 0;
    unsigned char lead = byte(at);
    size_t length;
    uint32_t value;
    // E0 requires A0..BF, so the overlong E0 80 80 fails. ED stops at 9F, so surrogates fail. F0
    // and F4 bound the four-byte range the same way.
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Since at < size was checked, size - at cannot wrap.
    if (length > size - at) return 0;
    if (length > 1 && (byte(at + 1) < low || byte(at + 1) > high)) return 0;
    for (size_t i = 1; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
        value = (value << 6) | (byte(at + i) & 0x3Fu);
    }
    if (codePoint) *codePoint = value;
    return length;
}
