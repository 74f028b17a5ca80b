// UTF-16 and UTF-8, the two encodings the Windows program moves between (its
// wide calls, and the command line, console and documents in UTF-8).
#pragma once
#include <cstddef>
#include <string>

// Each unpaired surrogate becomes U+FFFD, as Windows converts them.
std::string Utf8FromUtf16(const char16_t* text, size_t length);
// Each byte that starts no valid UTF-8 sequence becomes U+FFFD.
std::u16string Utf16FromUtf8(const std::string& text);

#ifdef _WIN32
// Windows' wchar_t is a UTF-16 unit.
inline std::string Utf8FromWide(const std::wstring& text)
{
    return Utf8FromUtf16(reinterpret_cast<const char16_t*>(text.data()), text.size());
}
inline std::wstring WideFromUtf8(const std::string& text)
{
    const std::u16string units = Utf16FromUtf8(text);
    return std::wstring(units.begin(), units.end());
}
#endif
