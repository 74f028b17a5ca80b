// The kernel's uevent netlink socket (NETLINK_KOBJECT_UEVENT, multicast
// group 1): the kernel itself sends every device event there, so it works
// where no udev daemon runs (containers, rescue systems). udev's own
// re-broadcast (group 2) is not used.
#pragma once
#include <cstddef>
#include <string>

// A non-blocking socket bound to the kernel's group, with a receive buffer
// large enough for a hub's burst; -1 with a message when it cannot be made.
int OpenUeventSocket(std::string& error);

enum class UeventReceive { Message, Nothing, Lost, Failed };

// One waiting datagram into buffer (length set): Message; Nothing when none
// waits; Lost when the socket dropped events (the buffer overflowed), so the
// caller must look at everything again; Failed with errno set. Datagrams on
// a netlink socket that do not come from the kernel are skipped.
UeventReceive ReceiveUevent(int socket, char* buffer, size_t size, size_t& length);

// The largest message the kernel sends (its uevent buffer is 2048 bytes of
// fields plus the header); a longer one is cut.
constexpr size_t UeventBufferSize = 8192;
