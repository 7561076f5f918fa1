/*
 * Turns IPv4 text into host-order numbers and networks, turns numbers back into dotted text, and
 * decides whether a client address lies in any allowed network; with none allowed, every address
 * is admitted.
 */
#include "address_filter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace kqsim {

std::optional<std::uint32_t> parseIpv4(std::string_view text) {
    const std::string copy(text);
    in_addr parsed{};
    // A text with an embedded zero byte is refused: c_str() would end there, and inet_pton would
    // judge only the part before it.
    if (copy.find('\0') != std::string::npos || ::inet_pton(AF_INET, copy.c_str(), &parsed) != 1)
        return std::nullopt;
    // inet_pton gives network byte order; ntohl turns it into the host order that Ipv4Network
    // compares in.
    return ntohl(parsed.s_addr);
}

std::optional<Ipv4Network> parseNetwork(std::string_view text) {
    const std::size_t slash = text.find('/');
    const auto address = parseIpv4(text.substr(0, slash));
    if (!address) return std::nullopt;
    unsigned prefix = 32;
    if (slash != std::string_view::npos) {
        const std::string_view digits = text.substr(slash + 1);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || prefix > 32 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
    }
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    return Ipv4Network{*address & mask, mask};
}

std::string formatIpv4(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

bool AddressFilter::admits(std::uint32_t address) const {
    return allowed_.empty() || std::any_of(allowed_.begin(), allowed_.end(), [&](const Ipv4Network& network) {
               return network.contains(address);
           });
}

}  // namespace kqsim
