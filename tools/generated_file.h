// Writing the C++ sources the generators make on the build host.
#pragma once
#include <ostream>
#include <string>

// bytes as a quoted C++ string literal. Printable ASCII stays as it is (but
// the quote, the backslash and '?', which could start a trigraph); every other
// byte is a three-digit octal escape, so the bytes come back exactly. Every
// 100 or so columns the literal is closed and reopened on a new line that
// starts with indent.
void WriteStringLiteral(std::ostream& out, const std::string& bytes, const char* indent);

// Puts text into the file at path unless it already holds exactly that, so an
// unchanged list rebuilds nothing. The file is written beside path and renamed
// over it: a failed write leaves the old file whole, and no reader ever sees
// half a file. Fails with "PATH: cannot write".
void WriteGeneratedFile(const std::string& path, const std::string& text);
