// Windows code page 1252, the 8-bit code page the Windows program's names and
// texts are written in.
#pragma once
#include <cstdint>
#include <string>

// The code page's byte for a code point; false when it has none.
bool CodePointToCp1252(uint32_t codePoint, unsigned char* byte);

// UTF-8 text in code page 1252. Each character without a byte there, and each
// byte that starts no valid UTF-8 sequence, becomes '?'; how many did is
// stored through replaced when not null.
std::string Utf8ToCp1252(const std::string& utf8, size_t* replaced);

// Code page 1252 text in UTF-8; the five bytes the code page leaves unassigned
// become U+FFFD.
std::string Cp1252ToUtf8(const std::string& cp1252);
