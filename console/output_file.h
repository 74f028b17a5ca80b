// Writing the console edition's output to a named file without ever leaving
// a half-written one: the bytes go to a temporary file in the same folder,
// which replaces the target only once it is complete.
#pragma once
#include <string>

// False with a message when the file cannot be created, written, flushed to
// disk or renamed; the temporary file is then removed and the target is
// left as it was.
bool WriteFileReplacing(const std::string& path, const std::string& bytes, std::string& error);
