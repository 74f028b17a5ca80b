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
