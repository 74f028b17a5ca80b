/*
 * Reads the PCI and USB ID list files and checks their paths, hex fields and names; any fault
 * prints its file and line and ends the program. ReadListLines first approves the path with
 * PathFault and only then opens the file. It takes Version and Date from the comments at the head
 * of the list and hands every other non-blank line to a callback, which can stop the walk. The
 * first section header switches to section mode for good, and from then on a header may have any
 * tag of capital letters.
 */
#include "tools/id_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "catalogue/hex.h"
#include "text/utf8.h"

// Both arrays end in nullptr, which is where IsSectionHeader stops looking.
const char* const PciSectionTags[] = {"C", nullptr};
const char* const UsbSectionTags[] = {"C", "AT", "HID", "R", "BIAS", "PHY", "HUT", "L", "HCC", "VT", nullptr};

void Fail(const std::string& file, size_t line, const std::string& what)
{
    if (line == 0)
        std::fprintf(stderr, "%s: %s\n", file.c_str(), what.c_str());
    else
        std::fprintf(stderr, "%s:%zu: %s\n", file.c_str(), line, what.c_str());
    std::exit(1);
}

const char* PathFault(const std::string& path, bool mayBeAbsent)
{
    std::error_code error;
    // The error_code overload does not throw. A missing path reports not_found, and other errors
    // report none, which counts as "not a regular file".
    std::filesystem::file_type type = std::filesystem::status(path, error).type();
    if (type == std::filesystem::file_type::not_found) return mayBeAbsent ? nullptr : "no such file";
    return type == std::filesystem::file_type::regular ? nullptr : "not a regular file";
}

bool HexAt(const std::string& text, size_t at, size_t digits, unsigned* value)
{
    // at == size is allowed, but then no digits are read, so the check below fails unless digits
    // is 0.
    if (at > text.size()) return false;
    // The read is capped at the end of text. For "12" with at 0 and digits 4, two digits are read
    // and the result is false.
    HexDigits hex = ReadHex(text.data() + at, std::min(digits, text.size() - at), false);
    if (hex.digits != digits) return false;
    *value = hex.value;
    return true;
}

const char* NameFault(const std::string& name)
{
    if (name.empty()) return "empty name";
    bool blank = true;
    for (size_t at = 0; at < name.size();) {
        uint32_t c = 0;
        const size_t length = DecodeUtf8(name.data(), name.size(), at, &c);
        if (length == 0) return "name is not valid UTF-8";
        if (c == 0) return "NUL byte in name";
        // This rejects tab as well as the other C0 controls and DEL.
        if (c < 0x20 || c == 0x7F) return "control character in name";
        if (c >= 0x80 && c <= 0x9F) return "C1 control character in name";
        // Only U+0020 counts as a blank, so a name made only of other spaces passes.
        if (c != ' ') blank = false;
        at += length;
    }
    return blank ? "name of only blanks" : nullptr;
}

namespace {

// "TAG h...h  name": with tags, one of them; without, any run of capitals.
bool IsSectionHeader(const std::string& text, const char* const* tags)
{
    size_t n = 0;
    if (tags) {
        // The first tag the text begins with decides the match, so a tag that is a prefix of a
        // later tag would hide it.
        for (; *tags; ++tags) {
            n = std::strlen(*tags);
            if (text.compare(0, n, *tags) == 0) break;
        }
        if (!*tags) return false;
    } else {
        while (n < text.size() && text[n] >= 'A' && text[n] <= 'Z') ++n;
        if (n == 0) return false;
    }
    if (text.size() <= n || text[n] != ' ') return false;
    HexDigits hex = ReadHex(text.data() + n + 1, text.size() - n - 1, false);
    // For "C 02  Network controller", n is 1 and the hex "02" ends at 2, so the two blanks are
    // compared at 1 + 1 + 2 = 4.
    return hex.digits > 0 && text.compare(n + 1 + hex.end, 2, "  ") == 0;
}

// The value of a header comment "#<blanks>KEY:<blanks>value" into value,
// when the comment is that one and value is still unset.
void TakeHeaderField(const std::string& comment, const char* key, const std::string& file, size_t line,
                     std::string& value)
{
    // Starts at 1 to skip the '#'.
    size_t at = comment.find_first_not_of(" \t", 1);
    const size_t keyLength = std::strlen(key);
    // The first matching comment wins, and later ones are ignored.
    if (!value.empty() || at == std::string::npos || comment.compare(at, keyLength, key) != 0) return;
    at = comment.find_first_not_of(" \t", at + keyLength);
    if (at == std::string::npos) return;
    // This cannot be npos, because a non-blank was found at `at`.
    const size_t end = comment.find_last_not_of(" \t") + 1;
    value = comment.substr(at, end - at);
    // The value is shown as it stands: it must be short, printable ASCII.
    if (value.size() > 64) Fail(file, line, std::string("header field ") + key + " longer than 64 characters");
    for (unsigned char c : value)
        if (c < 0x20 || c > 0x7E) Fail(file, line, std::string("header field ") + key + " not printable ASCII");
}

}  // namespace

ListInfo ReadListLines(const std::string& path, const char* const* sectionTags,
                         const std::function<bool(const ListLine&)>& take)
{
    // The check comes before opening, so a FIFO or device is never opened.
    if (const char* fault = PathFault(path, false)) Fail(path, 0, fault);
    // Binary mode keeps a '\r', so CRLF files are caught below.
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, 0, "cannot open");
    ListInfo info;
    std::string text;
    // Aliasing info.lines makes the count returned equal the last line read, also when take stops
    // early.
    size_t& number = info.lines;
    bool inHeader = true, inSection = false;
    while (std::getline(in, text)) {
        ++number;
        if (!text.empty() && text.back() == '\r') Fail(path, number, "carriage return in line");
        if (text.empty()) continue;
        // Comments are skipped everywhere, but only those before the first data line are read as
        // header fields.
        if (text[0] == '#') {
            if (inHeader) {
                TakeHeaderField(text, "Version:", path, number, info.version);
                TakeHeaderField(text, "Date:", path, number, info.date);
            }
            continue;
        }
        inHeader = false;
        // A line starting with a tab is never a header. Before the first section only sectionTags
        // match; after it, any capital tag does.
        const bool sectionHeader = text[0] != '\t' && IsSectionHeader(text, inSection ? nullptr : sectionTags);
        inSection = inSection || sectionHeader;
        if (!take(ListLine{text, number, inSection, sectionHeader})) return info;
    }
    // bad() separates a read error from the ordinary end of file.
    if (in.bad()) Fail(path, number, "read error");
    return info;
}
