#include "text/terminal_safe.h"

#include "text/utf8.h"

namespace {

const char HexDigits[] = "0123456789abcdef";

void AppendEscape(std::string& out, const char* prefix, uint32_t value, int digits)
{
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += HexDigits[(value >> shift) & 0xF];
}

}  // namespace

bool IsBidiControl(uint32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string TerminalSafe(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte < 0x7F) {  // the common case: printable ASCII
            out += char(byte);
            ++at;
            continue;
        }
        uint32_t c = 0;
        const size_t length = DecodeUtf8(text.data(), text.size(), at, &c);
        if (length == 0) AppendEscape(out, "\\x", byte, 2);
        else if (c < 0x20 || c == 0x7F) AppendEscape(out, "\\x", c, 2);
        else if ((c >= 0x80 && c <= 0x9F) || IsBidiControl(c)) AppendEscape(out, "\\u", c, 4);
        else out.append(text, at, length);
        at += length ? length : 1;
    }
    return out;
}
