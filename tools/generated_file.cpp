/*
 * Writes the sources the generators produce. WriteStringLiteral emits literals that reproduce
 * their bytes exactly. WriteGeneratedFile skips an unchanged file, otherwise writes a temporary
 * beside path and renames it over path, reporting failures through Fail.
 */
#include "tools/generated_file.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "tools/id_list.h"

void WriteStringLiteral(std::ostream& out, const std::string& bytes, const char* indent)
{
    out << '"';
    size_t column = 0;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out << char(c);
            ++column;
        } else {
            char escape[8];
            // A fixed three-digit octal escape cannot absorb a following digit: byte 10 followed
            // by '7' becomes "\0127".
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out << escape;
            column += 4;
        }
        // The check runs only after a whole character or escape, so escapes are never split and a
        // line can pass 100 columns by up to three.
        if (column >= 100) {
            out << "\"\n" << indent << '"';
            column = 0;
        }
    }
    out << '"';
}

namespace {

// True when path already holds exactly text. Reads at most one byte more
// than text holds, whatever the file is.
bool HoldsExactly(const std::string& path, const std::string& text)
{
    std::ifstream old(path, std::ios::binary);
    if (!old) return false;
    // One byte more than text means a longer file reads short of its end but still differs.
    std::string current(text.size() + 1, '\0');
    old.read(&current[0], std::streamsize(current.size()));
    current.resize(size_t(old.gcount()));
    return current == text;
}

}  // namespace

void WriteGeneratedFile(const std::string& path, const std::string& text)
{
    if (HoldsExactly(path, text)) return;
    // The process id keeps two generators writing the same path from sharing a temporary.
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        // The file is closed before the check, so a failed final write shows in the stream state.
        file.close();
        if (!file) {
            std::remove(temporary.c_str());
            Fail(path, 0, "cannot write");
        }
    }
    // On POSIX, rename replaces path in one step.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        Fail(path, 0, "cannot write");
    }
}
