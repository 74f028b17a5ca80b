// Hexadecimal identifiers in and out, written once for the whole program.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Lower-case hexadecimal digits of value, zero-padded to at least minDigits
// (at most 8), as printf's "%0*x" writes them; NUL-terminated. Returns the
// number of digits. out holds at least 9 characters.
size_t FormatHex(uint32_t value, int minDigits, char* out);
// The same digits as a string ("%04x": HexText(value, 4)).
std::string HexText(uint32_t value, int minDigits);

struct HexDigits {
    uint32_t value;  // the digits' value; only the last eight digits survive
    size_t digits;   // how many digits were read
    size_t end;      // where reading stopped, counted from the start of text
};

// Reads the hexadecimal digits at the start of text[0, length). With
// allowPrefix an "0x" or "0X" in front of them is skipped. Reading stops at
// the first character that is not a digit, or at length; nothing past
// text[length - 1] is read. No overflow check: callers that need a bound
// check `digits`.
HexDigits ReadHex(const char* text, size_t length, bool allowPrefix);
