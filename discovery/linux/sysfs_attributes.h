// Reading one sysfs attribute: openat relative to a folder (the device's own,
// or the bus folder with "NAME/attribute", which spares opening the device's
// folder), one read into a small buffer, close. Also the kernel's uevent attribute, which
// holds several values in one read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Numeric attributes are a few bytes; a longer file is not one of them.
constexpr size_t AttributeLimit = 64;
// USB strings are at most 126 UTF-16 units, up to 3 bytes each in UTF-8.
constexpr size_t StringLimit = 384;

// Descriptors whose closing is put off and done together: a run of
// consecutive numbers is closed by one close_range call, so reading
// thousands of small attribute files costs one system call per file less.
// Closes whatever it still holds when it ends.
struct DeferredCloses {
    int fds[64];
    size_t count = 0;
    DeferredCloses() = default;
    DeferredCloses(const DeferredCloses&) = delete;
    DeferredCloses& operator=(const DeferredCloses&) = delete;
    ~DeferredCloses();
};
// Hands fd to later (closed at once when later is null or full).
void CloseLater(DeferredCloses* later, int fd);
// Closes every descriptor held, keeping errno.
void CloseAll(DeferredCloses& later);

// openat; when the process has reached its limit of open files, those
// waiting in later are closed and the open tried once more.
int OpenAt(int folder, const char* name, int flags, DeferredCloses* later);

// The attribute's length with trailing white space dropped (text ends with a
// NUL there), or -1 when the file is missing, unreadable, empty or longer
// than size - 1, with errno saying which (ENODATA empty, EFBIG too long,
// ELOOP a symlink). The kernel never makes an attribute a link, so one in
// its place (a copied or forged tree) is not followed: it could point at any
// file the caller may read. Folders on the way to it are followed.
// The file is closed at once, or through later.
long ReadAttribute(int folder, const char* name, char* text, size_t size, DeferredCloses* later = nullptr);

// Up to size bytes of a binary attribute (PCI configuration space) in one
// read, nothing trimmed; the count read, or -1 with errno as above. Links are
// not followed either.
long ReadBytes(int folder, const char* name, unsigned char* bytes, size_t size, DeferredCloses* later = nullptr);

// Whether errno, after a read above failed, means the attribute could not be
// read (a refused open, an I/O error) rather than that it is absent, empty
// or not of the expected form (too long, a folder, a link).
bool ReadFailed(int code);

// "0x8086" or "8086": optional 0x, one to eight hex digits, nothing else;
// false above maxValue.
bool ParseHex(const char* text, long length, uint32_t maxValue, uint32_t& value);
bool ReadHex(int folder, const char* name, uint32_t maxValue, uint32_t& value, DeferredCloses* later = nullptr);
// One to ten decimal digits, nothing else ("002" is 2); false above
// maxValue, so a number too large for its field is never wrapped into it.
bool ParseDecimal(const char* text, long length, uint32_t maxValue, uint32_t& value);
bool ReadDecimal(int folder, const char* name, uint32_t maxValue, uint32_t& value, DeferredCloses* later = nullptr);
// The text, or "" when unreadable or longer than limit.
// One to twenty decimal digits, nothing else, at most 2^64 - 1.
bool ParseDecimal64(const char* text, long length, uint64_t& value);
std::string ReadText(int folder, const char* name, size_t limit, DeferredCloses* later = nullptr);

// The last component of a symlink's target ("../../bus/pci/drivers/e1000e"
// gives "e1000e"); empty when there is no such link. exists: the link is there.
std::string LinkName(int folder, const char* name, bool& exists);

// The uevent attribute: KEY=VALUE lines (PCI: PCI_ID, PCI_SUBSYS_ID,
// PCI_CLASS, DRIVER; USB devices: PRODUCT, TYPE, DRIVER, BUSNUM, DEVNUM; USB
// interfaces: INTERFACE, DRIVER). name is "uevent" or "NAME/uevent".
struct Uevent {
    char text[4096];
    // The value of key (a view into text, length bytes), or null.
    const char* Find(const char* key, size_t& length) const;
};
bool ReadUevent(int folder, const char* name, Uevent& event, DeferredCloses* later = nullptr);

// "8086:1237" (PCI_ID), "46d/c52b/1211" (PRODUCT, hex) or "9/0/1" (TYPE,
// decimal): exactly count numbers between separators, each at most maxValue
// (false otherwise, as for any other malformed value).
bool SplitNumbers(const char* text, size_t length, char separator, int base, uint32_t maxValue, uint32_t* values,
                  int count);
