#include "console/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction savedActions[3];
bool handlerInstalled[3];
char pendingPath[PATH_MAX + 64];
volatile sig_atomic_t pending = 0;

void RemovePendingAndRaise(int signal)
{
    if (pending) unlink(pendingPath);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    raise(signal);
}

std::string Folder(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Failure(const std::string& what, const std::string& path, int code)
{
    return what + " " + path + ": " + std::strerror(code);
}

bool WriteAll(void* target, const char* bytes, size_t size)
{
    const int fd = *static_cast<int*>(target);
    size_t done = 0;
    while (done < size) {
        ssize_t put = write(fd, bytes + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        done += size_t(put);
    }
    return true;
}

// What render writes, handed to fd in blocks; errno tells a failure.
bool RenderToDescriptor(int fd, const OutputRenderer& render)
{
    OutputSink out;
    out.flush = WriteAll;
    out.target = &fd;
    render(out);
    if (FinishOutput(out)) return true;
    errno = out.error;
    return false;
}

// The file a dangling symlink (or chain of them) points to; path itself when
// it is no symlink. Empty with errno set when the chain loops.
std::string FinalTarget(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::vector<char> link(PATH_MAX + 1);
        ssize_t length = readlink(path.c_str(), link.data(), link.size() - 1);
        if (length < 0) return std::string();
        std::string target(link.data(), size_t(length));
        path = target[0] == '/' ? target : Folder(path) + "/" + target;
    }
    errno = ELOOP;
    return std::string();
}

// Names that stand for a descriptor this process already holds: written to
// as they are, like a shell does, never replaced.
bool IsDescriptorName(const std::string& path)
{
    return path == "/dev/stdout" || path == "/dev/stderr" || path.compare(0, 8, "/dev/fd/") == 0 ||
           path.compare(0, 14, "/proc/self/fd/") == 0;
}

bool WriteDirectly(const std::string& path, const OutputRenderer& render, std::string& error)
{
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = Failure("cannot open", path, errno);
        return false;
    }
    bool ok = RenderToDescriptor(fd, render);
    int code = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) error = Failure("cannot write", path, code);
    return ok;
}

bool Replace(const std::string& target, const struct stat* existing, const OutputRenderer& render, std::string& error)
{
    const std::string folder = Folder(target);
    std::string pattern = folder + "/.halvane-report.XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = Failure("cannot create a temporary file in", folder, errno);
        return false;
    }
    const std::string tempPath = temp.data();
    ArmTemporaryFileRemoval(tempPath.c_str());
    bool ok = true;
    int code = 0;
    if (existing) {
        // The replaced file keeps its owner, group and permission bits; the
        // owner goes first, as changing it clears set-id bits. Where they
        // cannot be kept the file is left as it is: a replacement owned by
        // someone else would quietly take it from its owner.
        struct stat made;
        if (fstat(fd, &made) != 0) {
            ok = false;
            code = errno;
        } else if ((made.st_uid != existing->st_uid || made.st_gid != existing->st_gid) &&
                   fchown(fd, existing->st_uid, existing->st_gid) != 0) {
            unlink(tempPath.c_str());
            close(fd);
            DisarmTemporaryFileRemoval();
            error = "cannot replace " + target + " keeping its owner and group (" + std::to_string(existing->st_uid) +
                    ":" + std::to_string(existing->st_gid) + "): " + std::strerror(errno);
            return false;
        }
        if (ok && fchmod(fd, existing->st_mode & 07777) != 0) {
            ok = false;
            code = errno;
        }
    } else {
        // mkstemp makes the file private; give it the mode a plain create would.
        mode_t mask = umask(0);
        umask(mask);
        if (fchmod(fd, 0666 & ~mask) != 0) {
            ok = false;
            code = errno;
        }
    }
    if (!ok) error = Failure("cannot set the permissions of", tempPath, code);
    if (ok && (!RenderToDescriptor(fd, render) || fsync(fd) != 0)) {
        ok = false;
        error = Failure("cannot write", tempPath, errno);
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        error = Failure("cannot write", tempPath, errno);
    }
    if (ok && rename(tempPath.c_str(), target.c_str()) != 0) {
        ok = false;
        error = Failure("cannot replace", target, errno);
    }
    if (!ok) unlink(tempPath.c_str());
    DisarmTemporaryFileRemoval();
    return ok;
}

}  // namespace

void ArmTemporaryFileRemoval(const char* path)
{
    std::strncpy(pendingPath, path, sizeof pendingPath - 1);
    pendingPath[sizeof pendingPath - 1] = '\0';
    for (int i = 0; i < 3; ++i) {
        struct sigaction action {};
        action.sa_handler = RemovePendingAndRaise;
        sigemptyset(&action.sa_mask);
        for (int other : CleanupSignals) sigaddset(&action.sa_mask, other);
        handlerInstalled[i] = false;
        if (sigaction(CleanupSignals[i], nullptr, &savedActions[i]) != 0) continue;
        if (savedActions[i].sa_handler == SIG_IGN) continue;  // nohup and friends: stay ignored
        handlerInstalled[i] = sigaction(CleanupSignals[i], &action, nullptr) == 0;
    }
    pending = 1;
}

void DisarmTemporaryFileRemoval()
{
    pending = 0;
    for (int i = 0; i < 3; ++i)
        if (handlerInstalled[i]) sigaction(CleanupSignals[i], &savedActions[i], nullptr);
}

bool WriteOutputFile(const std::string& path, const OutputRenderer& render, std::string& error)
{
    if (path.empty()) {
        error = "no file name given";
        return false;
    }
    if (IsDescriptorName(path)) return WriteDirectly(path, render, error);
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = "cannot write " + path + ": it is a folder";
            return false;
        }
        if (!S_ISREG(info.st_mode)) return WriteDirectly(path, render, error);
        std::vector<char> resolved(PATH_MAX + 1);
        if (!realpath(path.c_str(), resolved.data())) {
            error = Failure("cannot resolve", path, errno);
            return false;
        }
        // As a shell's redirection would: a file the caller may not open for
        // writing is refused, though the folder would let it be replaced.
        if (faccessat(AT_FDCWD, resolved.data(), W_OK, AT_EACCESS) != 0) {
            error = Failure("cannot write", path, errno);
            return false;
        }
        return Replace(resolved.data(), &info, render, error);
    }
    if (errno != ENOENT) {
        error = Failure("cannot write", path, errno);
        return false;
    }
    if (path.back() == '/') {
        error = Failure("cannot write", path, ENOENT);
        return false;
    }
    const std::string target = FinalTarget(path);
    if (target.empty()) {
        error = Failure("cannot resolve", path, errno);
        return false;
    }
    return Replace(target, nullptr, render, error);
}

bool WriteOutputFile(const std::string& path, const std::string& bytes, std::string& error)
{
    return WriteOutputFile(path, [&bytes](OutputSink& out) { Put(out, bytes); }, error);
}
