// A saved document read whole, its size checked before any of it is read.
#pragma once
#include <string>

// False with a message (without the path) when path cannot be opened or
// read, is not a regular file, or is larger than a document of ours can be.
bool ReadDocumentFile(const std::string& path, std::string& bytes, std::string& error);
