// Writing the console edition's output to -o FILE as a careful shell
// redirection would, without ever leaving a half-written regular file.
#pragma once
#include <functional>
#include <string>

#include "text/output_sink.h"

// A regular file (or a missing one) is replaced whole in one step: the bytes
// go to a temporary file in the same folder, which takes the replaced file's
// permission bits (and owner, when allowed) and is renamed over it once
// complete. A symlink's final target is what gets replaced. Anything else
// that exists (a device, a FIFO, a socket, /dev/stdout) is opened and written
// to directly. A folder is an error. False with a message naming what failed;
// a temporary file is never left behind, not even on SIGINT, SIGTERM or
// SIGHUP during the write.
bool WriteOutputFile(const std::string& path, const std::string& bytes, std::string& error);

// Puts the output's bytes into the sink it is handed.
using OutputRenderer = std::function<void(OutputSink& out)>;
// The same for bytes written as they are rendered: they go to the temporary
// file (or the device) in blocks, so the document is never held whole.
bool WriteOutputFile(const std::string& path, const OutputRenderer& render, std::string& error);

// While armed, SIGINT, SIGTERM and SIGHUP (unless ignored) remove path and
// then end the process as the signal would have. One path at a time.
void ArmTemporaryFileRemoval(const char* path);
void DisarmTemporaryFileRemoval();
