#include "console/linux_summary.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A small text file whole (os-release, cpuinfo); nothing when unreadable.
std::optional<std::string> ReadSmallFile(const char* path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string text;
    char chunk[8192];
    bool ok = true;
    while (text.size() < (1u << 20)) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        text.append(chunk, size_t(got));
    }
    close(fd);
    if (!ok) return std::nullopt;
    return text;
}

std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::optional<std::string> NonEmpty(std::string text)
{
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> OsReleasePrettyName(const std::string& text)
{
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        const std::string key = "PRETTY_NAME=";
        if (line.compare(0, key.size(), key) != 0) continue;
        // Shell quoting: '...' literal, "..." with \ before " \ $ ` escaped.
        std::string value;
        char quote = 0;
        for (size_t i = key.size(); i < line.size(); ++i) {
            char c = line[i];
            if (quote == '\'') {
                if (c == '\'') quote = 0;
                else value += c;
            } else if (quote == '"') {
                if (c == '"') quote = 0;
                else if (c == '\\' && i + 1 < line.size() && std::string("\"\\$`").find(line[i + 1]) != std::string::npos)
                    value += line[++i];
                else value += c;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else {
                value += c;
            }
        }
        return NonEmpty(Trim(value));
    }
    return std::nullopt;
}

std::optional<std::string> CpuInfoModel(const std::string& text)
{
    // In order of preference; the first line with the best key wins.
    const char* const keys[] = {"model name", "Processor", "cpu model", "cpu", "uarch"};
    for (const char* key : keys) {
        size_t from = 0;
        while (from < text.size()) {
            size_t end = text.find('\n', from);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(from, end - from);
            from = end + 1;
            size_t colon = line.find(':');
            if (colon == std::string::npos || Trim(line.substr(0, colon)) != key) continue;
            if (std::optional<std::string> value = NonEmpty(Trim(line.substr(colon + 1)))) return value;
        }
    }
    return std::nullopt;
}

std::vector<SummaryFact> LinuxSummaryFacts()
{
    return {
        {"HOSTNAME", std::nullopt, true},
        {"OS", std::nullopt},
        {"KERNEL", std::nullopt},
        {"NUMBER_OF_PROCESSORS", std::nullopt},
        {"ARCHITECTURE", std::nullopt},
        {"PROCESSOR", std::nullopt},
    };
}

std::vector<SummaryFact> ReadLinuxSummary()
{
    struct utsname system;
    const bool haveUname = uname(&system) == 0;
    std::optional<std::string> os;
    if (std::optional<std::string> release = ReadSmallFile("/etc/os-release")) os = OsReleasePrettyName(*release);
    else if ((release = ReadSmallFile("/usr/lib/os-release"))) os = OsReleasePrettyName(*release);
    std::optional<std::string> processors;
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online > 0) processors = std::to_string(online);
    std::optional<std::string> cpu;
    if (std::optional<std::string> info = ReadSmallFile("/proc/cpuinfo")) cpu = CpuInfoModel(*info);
    std::vector<SummaryFact> facts = LinuxSummaryFacts();
    const std::optional<std::string> values[] = {
        haveUname ? NonEmpty(system.nodename) : std::nullopt,
        os,
        haveUname ? NonEmpty(system.release) : std::nullopt,
        processors,
        haveUname ? NonEmpty(system.machine) : std::nullopt,
        cpu,
    };
    static_assert(sizeof values / sizeof values[0] == 6, "a value for each fact");
    for (size_t i = 0; i < facts.size() && i < 6; ++i) facts[i].value = values[i];
    return facts;
}
