// The IPv4 sockets of the VXI-11 server: listeners, datagram sockets and outgoing connections, all
// non-blocking and closed on exec. Addresses and ports are in host byte order.
#pragma once

#include <cstdint>

#include "unix_socket.h"

namespace kqsim {

// A TCP listener on address:port (port 0: a free one); an invalid descriptor with errno in `error`.
FileDescriptor listenTcp(std::uint32_t address, std::uint16_t port, int& error);
// A UDP socket bound to address:port.
FileDescriptor bindUdp(std::uint32_t address, std::uint16_t port, int& error);
// A TCP connection to address:port started; `inProgress` when it completes later (the socket then
// becomes writable, and SO_ERROR tells how it went).
FileDescriptor connectTcp(std::uint32_t address, std::uint16_t port, bool& inProgress, int& error);
// The port a socket is bound to; 0 when it cannot be told.
std::uint16_t localPort(int fd);
// The error a connection started by connectTcp ended with, 0 when it is established.
int connectionError(int fd);

}  // namespace kqsim
