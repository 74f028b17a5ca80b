#include "discovery/linux/uevent_socket.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int OpenUeventSocket(std::string& error)
{
    int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) {
        error = std::string("cannot open the kernel's device event socket: ") + std::strerror(errno);
        return -1;
    }
    // A hub with many devices sends hundreds of events at once; as root the
    // limit of net.core.rmem_max does not apply.
    int size = 4 << 20;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1;  // the kernel's own events
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = std::string("cannot listen to the kernel's device events: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

UeventReceive ReceiveUevent(int socket, char* buffer, size_t size, size_t& length)
{
    while (true) {
        sockaddr_storage from{};
        iovec part{buffer, size};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        ssize_t got = recvmsg(socket, &message, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return UeventReceive::Nothing;
            if (errno == ENOBUFS) return UeventReceive::Lost;
            return UeventReceive::Failed;
        }
        // Only the kernel (port 0) speaks for the devices; a process that
        // may send to the group is not believed.
        if (message.msg_namelen >= sizeof(sockaddr_nl) && from.ss_family == AF_NETLINK &&
            reinterpret_cast<const sockaddr_nl*>(&from)->nl_pid != 0)
            continue;
        length = size_t(got);
        return UeventReceive::Message;
    }
}
