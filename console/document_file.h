// A saved document read whole, its size checked before any of it is read.
#pragma once
#include <string>

// False with a message (without the path) when path cannot be opened or
// read, is a folder, a device or a socket, is a named pipe nothing writes to
// (refused at once, never waited on), or is larger than a document of ours
// can be. A pipe with a writer (--diff <(ssh host cat base.json)) is read to
// its end.
bool ReadDocumentFile(const std::string& path, std::string& bytes, std::string& error);
