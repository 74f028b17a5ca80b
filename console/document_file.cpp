#include "console/document_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "report/saved_document.h"

bool ReadDocumentFile(const std::string& path, std::string& bytes, std::string& error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = fstat(fd, &info) == 0;
    if (!ok) error = std::strerror(errno);
    else if (S_ISDIR(info.st_mode)) error = "it is a folder", ok = false;
    // A sparse file of any size is refused here, before a byte is read.
    else if (S_ISREG(info.st_mode) && size_t(info.st_size) > SavedDocumentMaxBytes)
        error = TooLargeForDocument(), ok = false;
    bytes.clear();
    char chunk[65536];
    while (ok) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = std::strerror(errno), ok = false;
        if (got <= 0) break;
        bytes.append(chunk, size_t(got));
        // A pipe or device has no size to check first: it is cut off here.
        if (bytes.size() > SavedDocumentMaxBytes)
            error = TooLargeForDocument(), ok = false;
    }
    close(fd);
    return ok;
}
