// Who may connect to the VXI-11 server: the IPv4 networks given with --allow. VXI-11 has no
// authentication, so this and the address the server binds are all that keeps others out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kqsim {

struct Ipv4Network {
    std::uint32_t address = 0;  // host byte order, host bits zero
    std::uint32_t mask = 0;     // host byte order

    bool contains(std::uint32_t host) const { return (host & mask) == address; }
};

// "a.b.c.d/len" (len 0 to 32) or "a.b.c.d" for that one address; nothing for anything else.
std::optional<Ipv4Network> parseNetwork(std::string_view text);
// "a.b.c.d", as inet_pton takes it; nothing for anything else.
std::optional<std::uint32_t> parseIpv4(std::string_view text);
std::string formatIpv4(std::uint32_t address);

class AddressFilter {
public:
    void allow(const Ipv4Network& network) { allowed_.push_back(network); }
    // With no network allowed, every client that reaches the bound address may connect; once one is
    // given, only clients in the networks given (loopback too only when given).
    bool admits(std::uint32_t address) const;
    bool restricted() const { return !allowed_.empty(); }

private:
    std::vector<Ipv4Network> allowed_;
};

}  // namespace kqsim
