// -o FILE against every kind of target a user may name, and the removal of
// the temporary file when the run is interrupted.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "console/output_file.h"
#include "sys_tree.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct stat Lstat(const std::string& path)
{
    struct stat info {};
    lstat(path.c_str(), &info);
    return info;
}

TEST(OutputFile, RegularFilesAreReplacedKeepingTheirMode)
{
    SysTree dir;
    const std::string file = dir.root + "/report.txt";
    std::string error;

    // A new file gets the mode of a plain create under the umask.
    const mode_t mask = umask(022);
    ASSERT_TRUE(WriteOutputFile(file, "one\n", error)) << error;
    EXPECT_EQ(ReadFile(file), "one\n");
    EXPECT_EQ(Lstat(file).st_mode & 07777, 0644u);

    // A private file stays private; the replacement is a new inode (one step).
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    const ino_t before = Lstat(file).st_ino;
    ASSERT_TRUE(WriteOutputFile(file, "two, longer\n", error)) << error;
    EXPECT_EQ(ReadFile(file), "two, longer\n");
    EXPECT_EQ(Lstat(file).st_mode & 07777, 0600u);
    EXPECT_NE(Lstat(file).st_ino, before);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(WriteOutputFile(file, "3\n", error)) << error;
    EXPECT_EQ(Lstat(file).st_mode & 07777, 0640u);
    umask(mask);

    // Long and non-ASCII names.
    const std::string odd = dir.root + "/Ger\xC3\xA4tebericht " + std::string(200, 'x') + ".txt";
    ASSERT_TRUE(WriteOutputFile(odd, "\xC3\xA4\n", error)) << error;
    EXPECT_EQ(ReadFile(odd), "\xC3\xA4\n");
    EXPECT_EQ(Entries(dir.root).size(), 2u) << "no temporary file left";
}

TEST(OutputFile, SymlinksReplaceTheirTarget)
{
    SysTree dir;
    dir.MakeFolder("real");
    dir.Write("real/target.txt", "old");
    ASSERT_EQ(chmod((dir.root + "/real/target.txt").c_str(), 0600), 0);
    ASSERT_EQ(symlink("real/target.txt", (dir.root + "/link").c_str()), 0);
    ASSERT_EQ(symlink("link", (dir.root + "/link2").c_str()), 0);  // a chain
    std::string error;
    ASSERT_TRUE(WriteOutputFile(dir.root + "/link2", "new", error)) << error;
    EXPECT_TRUE(S_ISLNK(Lstat(dir.root + "/link").st_mode));
    EXPECT_TRUE(S_ISLNK(Lstat(dir.root + "/link2").st_mode));
    EXPECT_EQ(ReadFile(dir.root + "/real/target.txt"), "new");
    EXPECT_EQ(Lstat(dir.root + "/real/target.txt").st_mode & 07777, 0600u);
    EXPECT_EQ(Entries(dir.root + "/real"), std::vector<std::string>{"target.txt"});

    // A dangling link creates its target, as a shell redirection does.
    ASSERT_EQ(symlink("real/created.txt", (dir.root + "/dangling").c_str()), 0);
    ASSERT_TRUE(WriteOutputFile(dir.root + "/dangling", "made", error)) << error;
    EXPECT_TRUE(S_ISLNK(Lstat(dir.root + "/dangling").st_mode));
    EXPECT_EQ(ReadFile(dir.root + "/real/created.txt"), "made");

    // A loop is an error that names the path.
    ASSERT_EQ(symlink("loop-b", (dir.root + "/loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", (dir.root + "/loop-b").c_str()), 0);
    EXPECT_FALSE(WriteOutputFile(dir.root + "/loop-a", "x", error));
    EXPECT_NE(error.find("loop-a"), std::string::npos) << error;
}

TEST(OutputFile, SpecialFilesAreWrittenDirectly)
{
    SysTree dir;
    std::string error;
    EXPECT_TRUE(WriteOutputFile("/dev/null", "gone", error)) << error;
    EXPECT_TRUE(S_ISCHR(Lstat("/dev/null").st_mode));

    // A FIFO: the reader gets the bytes and the FIFO stays a FIFO.
    const std::string fifo = dir.root + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = ReadFile(fifo); });
    EXPECT_TRUE(WriteOutputFile(fifo, "through the pipe", error)) << error;
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(S_ISFIFO(Lstat(fifo).st_mode));

    // A copy of /dev/null made with mknod stays a device (root only).
    const std::string node = dir.root + "/null-copy";
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        EXPECT_TRUE(WriteOutputFile(node, "gone", error)) << error;
        EXPECT_TRUE(S_ISCHR(Lstat(node).st_mode));
    }
    EXPECT_TRUE(WriteOutputFile("/dev/full", "", error)) << "nothing to write fits anywhere";
    EXPECT_FALSE(WriteOutputFile("/dev/full", "x", error));
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
}

TEST(OutputFile, FailuresNameWhatFailedAndLeaveNothing)
{
    SysTree dir;
    dir.MakeFolder("folder");
    dir.Write("file", "keep");
    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {dir.root + "/folder", "it is a folder"},
        {dir.root + "/missing/report.txt", "/missing: No such file or directory"},
        {dir.root + "/file/below", "Not a directory"},
        {dir.root + "/new/", "No such file or directory"},
        {"", "no file name given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(WriteOutputFile(c.path, "x", error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    EXPECT_EQ(Entries(dir.root), (std::vector<std::string>{"file", "folder"}));
    EXPECT_EQ(ReadFile(dir.root + "/file"), "keep");
    EXPECT_TRUE(Entries(dir.root + "/folder").empty());
}

// The temporary file goes when a signal ends the run, and the process still
// ends by that signal; an ignored signal stays ignored.
// A document written as it is rendered that fails after its first blocks
// (the file size limit stands for a full disk) leaves the user's file as it
// was and no temporary file; the message names the temporary file and why.
TEST(OutputFile, StreamedWriteFailingMidwayLeavesTheFile)
{
    SysTree dir;
    dir.Write("report.json", "the old report");
    const std::string path = dir.root + "/report.json";
    const std::string errorFile = dir.root + "/../" + "stream-error.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{3 * OutputBlockSize, 3 * OutputBlockSize};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        size_t rendered = 0;
        std::string error;
        const bool ok = WriteOutputFile(
            path,
            [&](OutputSink& out) {
                for (; rendered < 10 * OutputBlockSize; rendered += 100) Put(out, std::string(99, 'x') + "\n");
            },
            error);
        std::ofstream(errorFile) << error;
        _exit(ok ? 1 : rendered >= 10 * OutputBlockSize ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "no file size limit here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must fail once the limit is reached";
    const std::string error = ReadFile(errorFile);
    unlink(errorFile.c_str());
    EXPECT_NE(error.find("cannot write " + dir.root + "/.halvane-report."), std::string::npos) << error;
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(path), "the old report");
    EXPECT_EQ(Entries(dir.root), std::vector<std::string>{"report.json"});
}

TEST(OutputFile, TemporaryFileRemovedOnSignals)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        SysTree dir;
        dir.Write(".halvane-report.abc123", "partial");
        const std::string temp = dir.root + "/.halvane-report.abc123";
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ArmTemporaryFileRemoval(AT_FDCWD, temp.c_str());
            raise(signal);
            _exit(3);  // not reached
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(Entries(dir.root).empty());
    }
    SysTree dir;
    dir.Write("kept", "partial");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGHUP, SIG_IGN);
        ArmTemporaryFileRemoval(AT_FDCWD, (dir.root + "/kept").c_str());
        raise(SIGHUP);
        DisarmTemporaryFileRemoval();
        _exit(signal(SIGHUP, SIG_DFL) == SIG_IGN ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Entries(dir.root), std::vector<std::string>{"kept"});
}

}  // namespace
