#include "console/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

const int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction savedActions[3];
bool handlerInstalled[3];
int pendingFolder = AT_FDCWD;
char pendingName[PATH_MAX + 64];
volatile sig_atomic_t pending = 0;

void RemovePendingAndRaise(int signal)
{
    if (pending) unlinkat(pendingFolder, pendingName, 0);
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

struct Destination {
    int fd;
    int stopFd;
};

bool WriteToDestination(void* target, const char* bytes, size_t size)
{
    const Destination& to = *static_cast<Destination*>(target);
    return WriteAllUnlessStopped(to.fd, bytes, size, to.stopFd);
}

// What render writes, handed to fd in blocks; errno tells a failure.
bool RenderToDescriptor(int fd, const OutputRenderer& render, int stopFd)
{
    Destination to{fd, stopFd};
    OutputSink out;
    out.flush = WriteToDestination;
    out.target = &to;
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

// Opens a device or named pipe for writing. A named pipe nobody reads
// makes open wait; with stopFd that wait is done in short steps, so a stop
// signal ends it.
int OpenDirectly(const std::string& path, int stopFd)
{
    const int flags = O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC;
    if (stopFd < 0) return open(path.c_str(), flags);
    while (true) {
        const int fd = open(path.c_str(), flags | O_NONBLOCK);
        if (fd >= 0 || errno != ENXIO) return fd;
        pollfd stop{stopFd, POLLIN, 0};
        if (poll(&stop, 1, 100) > 0) {
            errno = ECANCELED;
            return -1;
        }
    }
}

bool WriteDirectly(const std::string& path, const OutputRenderer& render, int stopFd, std::string& error)
{
    int fd = OpenDirectly(path, stopFd);
    if (fd < 0) {
        error = Failure("cannot open", path, errno);
        return false;
    }
    bool ok = RenderToDescriptor(fd, render, stopFd);
    int code = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) error = Failure("cannot write", path, code);
    return ok;
}

// A new file's name in the folder: ".halvane-report." and six characters.
int CreateTemporary(int folder, std::string& name)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static unsigned long counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned long mix = (unsigned long)getpid() * 2654435761u ^ (unsigned long)clock() ^ (++counter * 40503u);
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        mix ^= (unsigned long)now.tv_nsec * 2246822519u;
        name = ".halvane-report.";
        for (int i = 0; i < 6; ++i, mix /= 62) name += letters[mix % 62];
        const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The temporary file, removed unless it took the target's place, also when
// rendering throws (out of memory).
struct TemporaryFile {
    int folder;
    std::string name;
    int fd = -1;
    bool kept = false;
    ~TemporaryFile()
    {
        if (fd >= 0) close(fd);
        if (!kept) unlinkat(folder, name.c_str(), 0);
        DisarmTemporaryFileRemoval();
    }
};

bool Replace(const std::string& target, const struct stat* existing, const OutputRenderer& render, int stopFd,
             std::string& error)
{
    // Names relative to the folder's descriptor: a target whose path is near
    // the system's limit is written as a shell would write it.
    const std::string folderPath = Folder(target);
    const std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    const int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        error = Failure("cannot create a temporary file in", folderPath, errno);
        return false;
    }
    struct FolderCloser {
        int fd;
        ~FolderCloser() { close(fd); }
    } closer{folder};
    std::string name;
    const int fd = CreateTemporary(folder, name);
    if (fd < 0) {
        const int code = errno;
        if (existing && (code == EACCES || code == EPERM || code == EROFS))
            error = "cannot replace " + target + ": it is replaced in one step, through a new file beside it, "
                    "which needs its folder " + folderPath + " writable (" + std::strerror(code) +
                    "); write to a file in a writable folder, or to standard output";
        else
            error = Failure("cannot create a temporary file in", folderPath, code);
        return false;
    }
    TemporaryFile temp{folder, name, fd};
    ArmTemporaryFileRemoval(folder, name.c_str());
    const std::string tempPath = folderPath + "/" + name;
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
            error = "cannot replace " + target + " keeping its owner and group (" + std::to_string(existing->st_uid) +
                    ":" + std::to_string(existing->st_gid) + "): " + std::strerror(errno);
            return false;
        }
        if (ok && fchmod(fd, existing->st_mode & 07777) != 0) {
            ok = false;
            code = errno;
        }
    } else {
        // The new file is private; give it the mode a plain create would.
        mode_t mask = umask(0);
        umask(mask);
        if (fchmod(fd, 0666 & ~mask) != 0) {
            ok = false;
            code = errno;
        }
    }
    if (!ok) error = Failure("cannot set the permissions of", tempPath, code);
    if (ok && (!RenderToDescriptor(fd, render, stopFd) || fsync(fd) != 0)) {
        ok = false;
        error = Failure("cannot write", tempPath, errno);
    }
    temp.fd = -1;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = Failure("cannot write", tempPath, errno);
    }
    if (ok && renameat(folder, name.c_str(), folder, base.c_str()) != 0) {
        ok = false;
        error = Failure("cannot replace", target, errno);
    }
    temp.kept = ok;
    return ok;
}

}  // namespace

void ArmTemporaryFileRemoval(int folder, const char* name)
{
    pending = 0;
    pendingFolder = folder;
    std::strncpy(pendingName, name, sizeof pendingName - 1);
    pendingName[sizeof pendingName - 1] = '\0';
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
    for (bool& installed : handlerInstalled) installed = false;
}

bool WriteAllUnlessStopped(int fd, const char* bytes, size_t size, int stopFd)
{
    size_t done = 0;
    while (done < size) {
        size_t step = size - done;
        if (stopFd >= 0) {
            // A pipe that has room takes PIPE_BUF bytes without blocking.
            pollfd waits[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
            if (poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (waits[1].revents) {
                errno = ECANCELED;
                return false;
            }
            if (step > PIPE_BUF) step = PIPE_BUF;
        }
        ssize_t put = write(fd, bytes + done, step);
        if (put < 0 && (errno == EINTR || (errno == EAGAIN && stopFd >= 0))) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        done += size_t(put);
    }
    return true;
}

bool StopPending(int stopFd)
{
    pollfd stop{stopFd, POLLIN, 0};
    return stopFd >= 0 && poll(&stop, 1, 0) > 0;
}

bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool WriteOutputFile(const std::string& path, const OutputRenderer& render, std::string& error, int stopFd)
{
    if (path.empty()) {
        error = "no file name given";
        return false;
    }
    if (IsDescriptorName(path)) return WriteDirectly(path, render, stopFd, error);
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = "cannot write " + path + ": it is a folder";
            return false;
        }
        if (!S_ISREG(info.st_mode)) return WriteDirectly(path, render, stopFd, error);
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
        return Replace(resolved.data(), &info, render, stopFd, error);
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
    return Replace(target, nullptr, render, stopFd, error);
}

bool WriteOutputFile(const std::string& path, const std::string& bytes, std::string& error, int stopFd)
{
    return WriteOutputFile(path, [&bytes](OutputSink& out) { Put(out, bytes); }, error, stopFd);
}
