// Reading the public PCI and USB ID lists, shared by the generators that run
// on the build host. One reader walks a list's lines; each generator takes
// the lines it wants from it.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

// Prints "FILE:LINE: WHAT" (line 0: "FILE: WHAT", the file as a whole) to
// standard error and ends the program with status 1.
[[noreturn]] void Fail(const std::string& file, size_t line, const std::string& what);

// Only a regular file is read or replaced: a device or a FIFO could hang the
// build or feed it without end. Null when `path` is fit, else why not.
const char* PathFault(const std::string& path, bool mayBeAbsent);

// True when text[at, at + digits) are all hexadecimal digits; their value is
// stored through value. Nothing past the end of text is read.
bool HexAt(const std::string& text, size_t at, size_t digits, unsigned* value);

// Null when the name is fit for a table, else why not.
const char* NameFault(const std::string& name);

// The tags that open the sections after a list's vendor part.
extern const char* const PciSectionTags[];
extern const char* const UsbSectionTags[];

// One line of a list that is neither blank nor a comment.
struct ListLine {
    const std::string& text;
    size_t number;       // counted from 1
    bool inSection;      // past the vendor part
    bool sectionHeader;  // "TAG hh  name", opening a section
};

// What the comments at the head of a list say ("# Version: ...",
// "# Date: ..."; empty when they do not), and how many lines were read.
struct ListInfo {
    std::string version;
    std::string date;
    size_t lines = 0;
};

// Reads the list at path line by line and hands each line that is neither
// blank nor a comment to take, until take returns false or the list ends.
// The vendor part ends at a section header with one of sectionTags; from
// there on a line opens a section when it has the form "TAG hh  name" with
// any tag of capital letters. A file that is not a regular one, that does
// not open, or a line with a carriage return is refused with its file and
// line. A header value must be printable ASCII of at most 64 characters.
ListInfo ReadListLines(const std::string& path, const char* const* sectionTags,
                         const std::function<bool(const ListLine&)>& take);
