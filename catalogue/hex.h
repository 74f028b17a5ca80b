// Hexadecimal identifiers in and out, written once for the whole program.
#pragma once
#include <cstddef>
#include <cstdint>

// Lower-case hexadecimal digits of value, zero-padded to at least minDigits
// (at most 8), as printf's "%0*x" writes them; NUL-terminated. Returns the
// number of digits. out holds at least 9 characters.
size_t FormatHex(uint32_t value, int minDigits, char* out);
