/*
 * Creates the server's IPv4 sockets as non-blocking, close-on-exec descriptors. listenTcp and
 * bindUdp share one helper that makes and binds a socket. connectTcp starts an outgoing connection
 * without waiting for it to complete. localPort and connectionError then read a socket's bound
 * port and its pending error. Each failure comes back as an invalid FileDescriptor with errno
 * copied into the caller's `error`, so callers test valid() before using the descriptor.
 */
#include "inet_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace kqsim {
namespace {

sockaddr_in addressOf(std::uint32_t address, std::uint16_t port) {
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    // htonl and htons turn the host-order arguments into network order: port 1024 (0x0400) is
    // stored as the bytes 0x04 then 0x00.
    socketAddress.sin_addr.s_addr = htonl(address);
    socketAddress.sin_port = htons(port);
    return socketAddress;
}

// Shared by listenTcp and bindUdp: makes a socket of `type` and binds it; on failure the result is
// invalid and `error` holds errno from whichever step failed.
FileDescriptor bound(int type, std::uint32_t address, std::uint16_t port, int& error) {
    FileDescriptor socket(::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        error = errno;
        return socket;
    }
    const int on = 1;
    // A restarted server gets its port back at once, as no earlier connection can still claim it.
    if (type == SOCK_STREAM) ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in socketAddress = addressOf(address, port);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress) != 0) {
        error = errno;
        return FileDescriptor();
    }
    return socket;
}

}  // namespace

FileDescriptor listenTcp(std::uint32_t address, std::uint16_t port, int& error) {
    FileDescriptor socket = bound(SOCK_STREAM, address, port, error);
    // listen runs only on a valid socket; a socket or bind failure has already set `error`, and
    // its invalid descriptor passes straight through.
    if (socket.valid() && ::listen(socket.get(), SOMAXCONN) != 0) {
        error = errno;
        return FileDescriptor();
    }
    return socket;
}

FileDescriptor bindUdp(std::uint32_t address, std::uint16_t port, int& error) {
    return bound(SOCK_DGRAM, address, port, error);
}

FileDescriptor connectTcp(std::uint32_t address, std::uint16_t port, bool& inProgress, int& error) {
    FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        error = errno;
        return socket;
    }
    const int on = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const sockaddr_in socketAddress = addressOf(address, port);
    // Reset before connect so that callers see false both when the connection completes at once
    // and when it fails.
    inProgress = false;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress) !=
        0) {
        // On a non-blocking socket EINPROGRESS means the handshake goes on in the background; any
        // other errno is a failure.
        if (errno != EINPROGRESS) {
            error = errno;
            return FileDescriptor();
        }
        inProgress = true;
    }
    return socket;
}

std::uint16_t localPort(int fd) {
    sockaddr_in socketAddress{};
    socklen_t size = sizeof socketAddress;
    // A failing getsockname yields 0, which callers cannot tell apart from a socket that has no
    // port.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&socketAddress), &size) != 0) return 0;
    return ntohs(socketAddress.sin_port);
}

int connectionError(int fd) {
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR holds the result of a non-blocking connect; if getsockopt itself fails, its own
    // errno is returned instead.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

}  // namespace kqsim
