// UTF-8 decoding, shared by the program's core and the host tools.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Length of the valid UTF-8 sequence at text[at] (text holds size bytes), its
// code point stored through codePoint when not null; 0 when there is none
// there: a stray continuation byte, an overlong form, a surrogate, a value
// beyond U+10FFFF or a sequence cut short.
size_t DecodeUtf8(const char* text, size_t size, size_t at, uint32_t* codePoint);

// The same for a string: the length of the valid sequence at text[at], or 0.
inline size_t Utf8SequenceLength(const std::string& text, size_t at)
{
    return DecodeUtf8(text.data(), text.size(), at, nullptr);
}
