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
// SIGHUP during the write. A folder that cannot take the new file (a file
// the caller may write in a folder it may not) is refused with a message
// saying so. stopFd: a descriptor (the watch's signalfd) that, once
// readable, ends a write that waits (a named pipe nobody reads); the write
// then fails with "Operation canceled" and a replaced file is untouched.
bool WriteOutputFile(const std::string& path, const std::string& bytes, std::string& error, int stopFd = -1);

// Puts the output's bytes into the sink it is handed.
using OutputRenderer = std::function<void(OutputSink& out)>;
// The same for bytes written as they are rendered: they go to the temporary
// file (or the device) in blocks, so the document is never held whole.
bool WriteOutputFile(const std::string& path, const OutputRenderer& render, std::string& error, int stopFd = -1);

// While armed, SIGINT, SIGTERM and SIGHUP (unless ignored) remove name in
// folder (a descriptor, or AT_FDCWD) and then end the process as the signal
// would have. One file at a time.
void ArmTemporaryFileRemoval(int folder, const char* name);
void DisarmTemporaryFileRemoval();

// Writes all of bytes to fd; false with errno set when it fails. With stopFd
// (-1 for none), each step waits for fd beside stopFd, and stopFd readable
// ends the write (errno ECANCELED), however long fd has been full.
bool WriteAllUnlessStopped(int fd, const char* bytes, size_t size, int stopFd);
// Whether stopFd (-1 for none) is readable now.
bool StopPending(int stopFd);

// Whether a and b, links followed, name the same file (device and inode).
bool IsSameFile(const std::string& a, const std::string& b);
