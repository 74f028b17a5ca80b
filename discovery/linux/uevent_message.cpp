#include "discovery/linux/uevent_message.h"

#include <cstring>

bool ParseUevent(const char* data, size_t size, UeventMessage& message)
{
    message = UeventMessage{};
    const char* end = data + size;
    const char* header = data;
    const char* headerEnd = static_cast<const char*>(std::memchr(header, '\0', size));
    if (!headerEnd) return false;
    const char* at = static_cast<const char*>(std::memchr(header, '@', size_t(headerEnd - header)));
    if (!at || at == header || at + 1 == headerEnd || at[1] != '/') return false;
    message.action.assign(header, at);
    message.devpath.assign(at + 1, headerEnd);
    for (const char* field = headerEnd + 1; field < end;) {
        const char* fieldEnd = static_cast<const char*>(std::memchr(field, '\0', size_t(end - field)));
        if (!fieldEnd) fieldEnd = end;  // a last field without its NUL
        const char* equals = static_cast<const char*>(std::memchr(field, '=', size_t(fieldEnd - field)));
        if (!equals || equals == field) return false;
        const std::string key(field, equals), value(equals + 1, fieldEnd);
        if ((key == "ACTION" && value != message.action) || (key == "DEVPATH" && value != message.devpath))
            return false;
        if (key == "SUBSYSTEM") message.subsystem = value;
        else if (key == "DEVTYPE") message.devtype = value;
        field = fieldEnd + 1;
    }
    return true;
}

bool IsDeviceEvent(const UeventMessage& message)
{
    return message.subsystem == "pci" || (message.subsystem == "usb" && message.devtype == "usb_device");
}

std::string UeventDeviceName(const UeventMessage& message)
{
    return message.devpath.substr(message.devpath.rfind('/') + 1);
}
