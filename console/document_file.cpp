#include "console/document_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "report/saved_document.h"

namespace {

// What a file of this type is called when it cannot be a document; null for
// one that can (a regular file, a pipe).
const char* Unreadable(mode_t mode)
{
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a document";
    if (S_ISSOCK(mode)) return "it is a socket, not a document";
    return nullptr;
}

}  // namespace

bool ReadDocumentFile(const std::string& path, std::string& bytes, std::string& error)
{
    bytes.clear();
    // Looked at before it is opened: opening a device can do something, and
    // opening a named pipe waits for a writer.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (const char* refusal = Unreadable(info.st_mode)) {
        error = refusal;
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = fstat(fd, &info) == 0;
    const char* refusal = ok ? Unreadable(info.st_mode) : nullptr;
    if (!ok) error = std::strerror(errno);
    else if (refusal) error = refusal, ok = false;
    // A sparse file of any size is refused here, before a byte is read.
    else if (S_ISREG(info.st_mode) && size_t(info.st_size) > SavedDocumentMaxBytes)
        error = TooLargeForDocument(), ok = false;
    const bool pipe = S_ISFIFO(info.st_mode);
    // A pipe read at its end before any byte has no writer, unless one is
    // still on its way: a writer opening a named pipe waits for its reader,
    // and is given a moment to arrive. Until a writer comes, the kernel
    // reports nothing on the pipe, so that moment is a bounded wait.
    bool writer = false, waited = false;
    char chunk[65536];
    while (ok) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if ((got < 0 && errno == EAGAIN && pipe) || (got == 0 && pipe && !writer && !waited && bytes.empty())) {
            writer = writer || got < 0;
            waited = waited || got == 0;
            pollfd wait{fd, POLLIN, 0};
            if (poll(&wait, 1, writer ? -1 : 250) < 0 && errno != EINTR) error = std::strerror(errno), ok = false;
            continue;
        }
        if (got < 0) error = std::strerror(errno), ok = false;
        if (got == 0 && pipe && !writer && bytes.empty()) error = "it is a named pipe that nothing writes to", ok = false;
        if (got <= 0) break;
        writer = true;
        bytes.append(chunk, size_t(got));
        // A pipe has no size to check first: it is cut off here.
        if (bytes.size() > SavedDocumentMaxBytes) error = TooLargeForDocument(), ok = false;
    }
    close(fd);
    return ok;
}
