// Arbitrary bytes as the kernel's device events and uevent attributes: the
// netlink message parser, and the KEY=VALUE text with its numbers as the
// sysfs scan reads them. Beyond "no crash, no sanitizer report": a parsed
// event names a device within its path, and no number read is larger than
// the field it was read for allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "discovery/linux/sysfs_attributes.h"
#include "discovery/linux/uevent_message.h"

namespace {

void Check(bool holds)
{
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    UeventMessage message;
    if (ParseUevent(text, size, message)) {
        IsDeviceEvent(message);
        const std::string name = UeventDeviceName(message);
        Check(message.devpath.find(name) != std::string::npos);
    }

    // The same bytes as a uevent attribute file, NUL-ended as read.
    Uevent event;
    const size_t length = size < sizeof event.text - 1 ? size : sizeof event.text - 1;
    std::memcpy(event.text, text, length);
    event.text[length] = '\0';
    static const struct {
        const char* key;
        char separator;
        int base;
        uint32_t max;
        int count;
    } fields[] = {
        {"PCI_ID", ':', 16, 0xFFFF, 2}, {"PRODUCT", '/', 16, 0xFFFFFF, 3}, {"TYPE", '/', 10, 0xFF, 3},
        {"INTERFACE", '/', 10, 0xFF, 3}, {"PCI_CLASS", ':', 16, 0xFFFFFF, 1},
    };
    for (const auto& field : fields) {
        size_t valueLength = 0;
        const char* value = event.Find(field.key, valueLength);
        if (!value) continue;
        Check(value >= event.text && value + valueLength <= event.text + length);
        uint32_t numbers[3] = {};
        if (SplitNumbers(value, valueLength, field.separator, field.base, field.max, numbers, field.count))
            for (int i = 0; i < field.count; ++i) Check(numbers[i] <= field.max);
    }
    uint32_t number = 0;
    if (ParseDecimal(text, long(size), 127, number)) Check(number <= 127 && size <= 10);
    if (ParseHex(text, long(size), 0xFFFF, number)) Check(number <= 0xFFFF);
    uint64_t total = 0;  // an AER total: 64 bits, twenty digits at most
    if (ParseDecimal64(text, long(size), total)) Check(size >= 1 && size <= 20);
    return 0;
}
