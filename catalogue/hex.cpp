#include "catalogue/hex.h"

size_t FormatHex(uint32_t value, int minDigits, char* out)
{
    static const char digits[] = "0123456789abcdef";
    size_t length = 1;
    while (length < 8 && (value >> (4 * length)) != 0) ++length;
    if (minDigits > 8) minDigits = 8;
    if (minDigits > 0 && length < size_t(minDigits)) length = size_t(minDigits);
    for (size_t i = 0; i < length; ++i) out[length - 1 - i] = digits[(value >> (4 * i)) & 0xF];
    out[length] = '\0';
    return length;
}

HexDigits ReadHex(const char* text, size_t length, bool allowPrefix)
{
    HexDigits result{0, 0, 0};
    if (allowPrefix && length >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) result.end = 2;
    for (; result.end < length; ++result.end) {
        const char c = text[result.end];
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = uint32_t(c - 'A' + 10);
        else break;
        result.value = (result.value << 4) | digit;
        ++result.digits;
    }
    return result;
}

std::string HexText(uint32_t value, int minDigits)
{
    char digits[9];
    return std::string(digits, FormatHex(value, minDigits, digits));
}
