#include "console/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::string Folder(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Failure(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

bool WriteFileReplacing(const std::string& path, const std::string& bytes, std::string& error)
{
    if (path.empty() || path.back() == '/') {
        error = "not a file name: '" + path + "'";
        return false;
    }
    std::string pattern = path + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = Failure("cannot create a file in", Folder(path));
        return false;
    }
    const std::string tempPath = temp.data();
    // mkstemp makes the file private; give it the mode a plain create would.
    mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            ok = false;
            break;
        }
        done += size_t(put);
    }
    if (!ok) error = Failure("cannot write", tempPath);
    if (ok && fsync(fd) != 0) {
        ok = false;
        error = Failure("cannot write", tempPath);
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        error = Failure("cannot write", tempPath);
    }
    if (ok && rename(tempPath.c_str(), path.c_str()) != 0) {
        ok = false;
        error = Failure("cannot replace", path);
    }
    if (!ok) unlink(tempPath.c_str());
    return ok;
}
