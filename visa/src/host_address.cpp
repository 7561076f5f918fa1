/*
 * Turns a host name or a numeric address into TCP socket addresses, with IPv4 entries placed ahead
 * of IPv6 ones. lookUp wraps getaddrinfo and copies each IPv4 or IPv6 result into a HostAddress.
 * resolveHost first tries the text as a numeric address. Failing that, it runs a name lookup on a
 * detached thread and waits on a shared PendingLookup until the lookup finishes or the deadline
 * passes. withPort copies an address and writes the port into the layout of its family.
 */
#include "host_address.h"

#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "kqsim/chassis_link.h"

namespace kqvisa {

namespace {

std::vector<HostAddress> lookUp(const std::string& host, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    std::vector<HostAddress> addresses;
    // Any getaddrinfo error, an unknown name included, gives an empty list rather than an
    // exception.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // Entries too long for sockaddr_storage are skipped rather than copied past its end.
        if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
        HostAddress address;
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    // A stable partition keeps the resolver's order within each family: [v6a, v4a, v6b, v4b]
    // becomes [v4a, v4b, v6a, v6b].
    std::stable_partition(addresses.begin(), addresses.end(),
                          [](const HostAddress& address) { return address.family() == AF_INET; });
    return addresses;
}

// A lookup on a thread of its own; whoever finishes last (the caller or the thread) frees it.
struct PendingLookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::vector<HostAddress> addresses;
};

}  // namespace

HostAddress HostAddress::withPort(std::uint16_t port) const {
    HostAddress address = *this;
    // Any family other than AF_INET6 is written through sockaddr_in; both port fields are in
    // network byte order.
    if (family() == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&address.storage)->sin6_port = htons(port);
    else
        reinterpret_cast<sockaddr_in*>(&address.storage)->sin_port = htons(port);
    return address;
}

std::vector<HostAddress> resolveHost(const std::string& host, const kqsim::Deadline& deadline) {
    // An address needs no lookup.
    if (auto addresses = lookUp(host, AI_NUMERICHOST); !addresses.empty()) return addresses;

    // Both the thread and the caller hold this shared_ptr, so a thread that outlives a timed-out
    // caller still has its state to write into.
    auto pending = std::make_shared<PendingLookup>();
    std::thread([pending, host] {
        // AI_ADDRCONFIG restricts the results to the families this host has addresses configured
        // for.
        auto addresses = lookUp(host, AI_ADDRCONFIG);
        std::lock_guard lock(pending->mutex);
        pending->addresses = std::move(addresses);
        pending->finished = true;
        pending->done.notify_all();
    }).detach();
    std::unique_lock lock(pending->mutex);
    const auto finished = [&] { return pending->finished; };
    if (deadline) {
        // With the predicate, spurious wakeups are absorbed, and false means the lookup was still
        // unfinished at the deadline.
        if (!pending->done.wait_until(lock, *deadline, finished))
            throw kqsim::ChassisTimeout("the host name was not found in time");
    } else {
        // An empty deadline waits for as long as the lookup takes.
        pending->done.wait(lock, finished);
    }
    // The result is copied out while the mutex is still held.
    return pending->addresses;
}

}  // namespace kqvisa
