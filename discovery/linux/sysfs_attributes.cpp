#include "discovery/linux/sysfs_attributes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catalogue/hex.h"

DeferredCloses::~DeferredCloses()
{
    CloseAll(*this);
}

void CloseLater(DeferredCloses* later, int fd)
{
    if (!later) {
        close(fd);
        return;
    }
    if (later->count == sizeof later->fds / sizeof later->fds[0]) CloseAll(*later);
    later->fds[later->count++] = fd;
}

void CloseAll(DeferredCloses& later)
{
    const int saved = errno;
    int* const fds = later.fds;
    const size_t count = later.count;
    later.count = 0;
    std::sort(fds, fds + count);
    for (size_t from = 0; from < count;) {
        // Only a run of numbers that are all ours is closed as a range.
        size_t to = from;
        while (to + 1 < count && fds[to + 1] == fds[to] + 1) ++to;
        if (to == from || close_range(unsigned(fds[from]), unsigned(fds[to]), 0) != 0)
            for (size_t i = from; i <= to; ++i) close(fds[i]);  // also where close_range is refused
        from = to + 1;
    }
    errno = saved;
}

int OpenAt(int folder, const char* name, int flags, DeferredCloses* later)
{
    const int fd = openat(folder, name, flags);
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || !later || later->count == 0) return fd;
    // Under a low limit of open files, those waiting to be closed go first.
    CloseAll(*later);
    return openat(folder, name, flags);
}

long ReadAttribute(int folder, const char* name, char* text, size_t size, DeferredCloses* later)
{
    int fd = OpenAt(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, later);
    if (fd < 0) return -1;
    ssize_t got;
    do got = read(fd, text, size);
    while (got < 0 && errno == EINTR);
    const int code = got < 0 ? errno : got == 0 ? ENODATA : EFBIG;
    CloseLater(later, fd);
    if (got <= 0 || size_t(got) >= size) {
        errno = code;
        return -1;
    }
    while (got > 0 && (text[got - 1] == '\n' || text[got - 1] == '\r' || text[got - 1] == ' ' || text[got - 1] == '\t'))
        --got;
    text[got] = '\0';
    return got;
}

long ReadBytes(int folder, const char* name, unsigned char* bytes, size_t size, DeferredCloses* later)
{
    const int fd = OpenAt(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, later);
    if (fd < 0) return -1;
    ssize_t got;
    do got = read(fd, bytes, size);
    while (got < 0 && errno == EINTR);
    const int code = got < 0 ? errno : 0;
    CloseLater(later, fd);
    if (got < 0) errno = code;
    return got < 0 ? -1 : long(got);
}

bool ParseHex(const char* text, long length, uint32_t maxValue, uint32_t& value)
{
    if (length <= 0) return false;
    const HexDigits read = ReadHex(text, size_t(length), true);
    if (read.end != size_t(length) || read.digits == 0 || read.digits > 8) return false;
    const uint32_t result = read.value;
    if (result > maxValue) return false;
    value = result;
    return true;
}

bool ReadHex(int folder, const char* name, uint32_t maxValue, uint32_t& value, DeferredCloses* later)
{
    char text[AttributeLimit + 1];
    long length = ReadAttribute(folder, name, text, sizeof text, later);
    return length > 0 && ParseHex(text, length, maxValue, value);
}

bool ReadDecimal(int folder, const char* name, uint32_t maxValue, uint32_t& value, DeferredCloses* later)
{
    char text[AttributeLimit + 1];
    long length = ReadAttribute(folder, name, text, sizeof text, later);
    return ParseDecimal(text, length, maxValue, value);
}

bool ParseDecimal(const char* text, long length, uint32_t maxValue, uint32_t& value)
{
    // Ten digits hold every 32-bit number and cannot overflow 64 bits.
    if (length <= 0 || length > 10) return false;
    uint64_t result = 0;
    for (long i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        result = result * 10 + uint64_t(text[i] - '0');
    }
    if (result > maxValue) return false;
    value = uint32_t(result);
    return true;
}

bool ParseDecimal64(const char* text, long length, uint64_t& value)
{
    if (length <= 0 || length > 20) return false;
    uint64_t result = 0;
    for (long i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        const uint64_t digit = uint64_t(text[i] - '0');
        if (result > (UINT64_MAX - digit) / 10) return false;  // beyond 2^64 - 1
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

std::string ReadText(int folder, const char* name, size_t limit, DeferredCloses* later)
{
    // Most texts are a line (a link speed, a USB string, an AER file): their
    // buffer is on the stack rather than allocated and cleared per file.
    char small[1024 + 1];
    std::vector<char> large(limit + 1 > sizeof small ? limit + 1 : 0);
    char* const text = large.empty() ? small : large.data();
    long length = ReadAttribute(folder, name, text, limit + 1, later);
    return length > 0 ? std::string(text, size_t(length)) : std::string();
}

std::string LinkName(int folder, const char* name, bool& exists)
{
    char target[512];
    ssize_t length = readlinkat(folder, name, target, sizeof target - 1);
    exists = length >= 0;
    if (length <= 0) return std::string();
    target[length] = '\0';
    const char* slash = std::strrchr(target, '/');
    return slash ? slash + 1 : target;
}

const char* Uevent::Find(const char* key, size_t& length) const
{
    const size_t keyLength = std::strlen(key);
    for (const char* line = text; *line;) {
        const char* end = std::strchr(line, '\n');
        if (!end) end = line + std::strlen(line);
        if (size_t(end - line) > keyLength && std::strncmp(line, key, keyLength) == 0 && line[keyLength] == '=') {
            length = size_t(end - line) - keyLength - 1;
            return line + keyLength + 1;
        }
        line = *end ? end + 1 : end;
    }
    return nullptr;
}

bool ReadUevent(int folder, const char* name, Uevent& event, DeferredCloses* later)
{
    return ReadAttribute(folder, name, event.text, sizeof event.text, later) > 0;
}

bool SplitNumbers(const char* text, size_t length, char separator, int base, uint32_t maxValue, uint32_t* values,
                  int count)
{
    int index = 0;
    size_t start = 0;
    for (size_t i = 0; i <= length && index < count; ++i) {
        if (i < length && text[i] != separator) continue;
        const char* field = text + start;
        const long size = long(i - start);
        if (!(base == 16 ? ParseHex(field, size, maxValue, values[index])
                         : ParseDecimal(field, size, maxValue, values[index])))
            return false;
        ++index;
        start = i + 1;
    }
    return index == count;
}

bool ReadFailed(int code)
{
    return code != 0 && code != ENOENT && code != ENODATA && code != EFBIG && code != ENOTDIR && code != EISDIR &&
           code != ELOOP;
}
