/*
 * Escapes text for a terminal. Runs of printable ASCII are copied whole, and every other byte is
 * decoded with DecodeUtf8. Each decoded character is either passed through or written by PutEscape
 * as a fixed-width hex escape. TerminalSafe sends the same path into a sink with no target and
 * takes its buffer.
 */
#include "text/terminal_safe.h"

#include "text/utf8.h"

namespace {

const char HexDigits[] = "0123456789abcdef";

void PutEscape(OutputSink& out, const char* prefix, uint32_t value, int digits)
{
    char escape[8];
    size_t length = 0;
    for (; prefix[length]; ++length) escape[length] = prefix[length];
    // Digits go from the high nibble down, so 0x1B with 2 digits gives "\x1b". A two-character
    // prefix plus four digits fits in escape.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) escape[length++] = HexDigits[(value >> shift) & 0xF];
    Put(out, escape, length);
}

}  // namespace

bool IsBidiControl(uint32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void PutTerminalSafe(OutputSink& out, const char* text, size_t size)
{
    for (size_t at = 0; at < size;) {
        size_t run = at;
        while (run < size && static_cast<unsigned char>(text[run]) >= 0x20 && static_cast<unsigned char>(text[run]) < 0x7F)
            ++run;
        if (run > at) Put(out, text + at, run - at);  // the common case: printable ASCII
        at = run;
        if (at == size) break;
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        uint32_t c = 0;
        const size_t length = DecodeUtf8(text, size, at, &c);
        // An invalid byte is escaped by its own value, and the loop then moves one byte on.
        if (length == 0) PutEscape(out, "\\x", byte, 2);
        else if (c < 0x20 || c == 0x7F) PutEscape(out, "\\x", c, 2);
        else if ((c >= 0x80 && c <= 0x9F) || IsBidiControl(c)) PutEscape(out, "\\u", c, 4);
        else Put(out, text + at, length);
        at += length ? length : 1;
    }
}

std::string TerminalSafe(const std::string& text)
{
    OutputSink out;
    out.buffer.reserve(text.size());
    PutTerminalSafe(out, text);
    return Collected(std::move(out));
}
