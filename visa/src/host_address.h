// Where a network instrument is: the addresses of a host name, looked up within a deadline.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kqsim/deadline.h"

namespace kqvisa {

struct HostAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    int family() const { return storage.ss_family; }
    // The same address with another port.
    HostAddress withPort(std::uint16_t port) const;
};

// The addresses of `host` (a name, or an IPv4 or IPv6 address) for TCP, IPv4 first; empty when the
// name is unknown. A name lookup that has not ended by `deadline` throws kqsim::ChassisTimeout; it
// finishes on its own thread, which never holds the caller up.
std::vector<HostAddress> resolveHost(const std::string& host, const kqsim::Deadline& deadline);

}  // namespace kqvisa
