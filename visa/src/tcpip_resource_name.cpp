/*
 * Parses and rebuilds TCPIP VXI-11 descriptors. parseTcpipName walks the text left to right with
 * takeField and the character tests, filling a TcpipName. Its board and device keep their defaults
 * (0 and inst0) when the text leaves them out. canonicalName and hostInDescriptor write a name
 * back out with every part present. logicalAddressOfDevice reads the logical address out of a
 * vxi-style device name.
 */
#include "tcpip_resource_name.h"

#include <charconv>
#include <limits>

#include "text_compare.h"

namespace kqvisa {

namespace {

constexpr std::string_view kPrefix = "TCPIP";
constexpr std::string_view kSeparator = "::";
constexpr std::string_view kInstrumentClass = "INSTR";
constexpr unsigned kMaxLogicalAddress = 255;

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isHostCharacter(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '-' || c == '_';
}

bool isDeviceCharacter(char c) { return isHostCharacter(c) || c == ','; }

bool isIpv6Character(char c) {
    return isAsciiDigit(c) || (asciiLower(c) >= 'a' && asciiLower(c) <= 'f') || c == ':' || c == '.' ||
           c == '%' || isAsciiLetter(c);
}

// The part of `text` before the next "::", which is taken off with it.
std::string_view takeField(std::string_view& text) {
    const std::size_t end = text.find(kSeparator);
    const std::string_view field = text.substr(0, end);
    // With no separator left, the whole rest is the field and text becomes empty, so the last
    // field needs no trailing "::".
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + kSeparator.size());
    return field;
}

template <class Predicate>
bool allOf(std::string_view text, Predicate predicate) {
    for (const char c : text) {
        if (!predicate(c)) return false;
    }
    return true;
}

}  // namespace

std::optional<TcpipName> parseTcpipName(std::string_view text) {
    if (!startsWithNoCase(text, kPrefix)) return std::nullopt;
    text.remove_prefix(kPrefix.size());
    TcpipName name;
    // An optional board number follows the prefix: "TCPIP3::" gives 3 and none leaves 0; more than
    // 65535, or more digits than from_chars can hold, rejects the name.
    std::size_t digits = 0;
    while (digits < text.size() && isAsciiDigit(text[digits])) ++digits;
    if (digits > 0) {
        unsigned long long board = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + digits, board);
        if (error != std::errc{} || board > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
        name.board = static_cast<std::uint16_t>(board);
        text.remove_prefix(digits);
    }
    if (!text.starts_with(kSeparator)) return std::nullopt;
    text.remove_prefix(kSeparator.size());

    // An IPv6 host is bracketed because its colons would otherwise split fields: "[fe80::1]" gives
    // host fe80::1, while empty brackets or an address with no colon are rejected.
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close == 1) return std::nullopt;
        const std::string_view address = text.substr(1, close - 1);
        if (!allOf(address, isIpv6Character) || address.find(':') == std::string_view::npos)
            return std::nullopt;
        name.host = address;
        text.remove_prefix(close + 1);
        // After the closing bracket only the end of the text or "::" may follow.
        if (!text.empty() && !text.starts_with(kSeparator)) return std::nullopt;
        if (!text.empty()) text.remove_prefix(kSeparator.size());
    } else {
        const std::string_view host = takeField(text);
        if (host.empty() || !allOf(host, isHostCharacter)) return std::nullopt;
        name.host = host;
    }

    // What is left: nothing, "INSTR", "DEVICE" or "DEVICE::INSTR".
    if (text.empty() || equalsNoCase(text, kInstrumentClass)) return name;
    const std::string_view device = takeField(text);
    if (device.empty() || !allOf(device, isDeviceCharacter)) return std::nullopt;
    // After the device only the class may remain, so a further field, as in "h::d::x", rejects the
    // name.
    if (!text.empty() && !equalsNoCase(text, kInstrumentClass)) return std::nullopt;
    name.device = device;
    return name;
}

std::string hostInDescriptor(std::string_view host) {
    std::string text;
    const bool bracketed = host.find(':') != std::string_view::npos;
    text.reserve(host.size() + 2);
    if (bracketed) text += '[';
    text += host;
    if (bracketed) text += ']';
    return text;
}

// Board 0, host ::1 and device inst0 give "TCPIP0::[::1]::inst0::INSTR".
std::string canonicalName(const TcpipName& name) {
    return std::string(kPrefix) + std::to_string(name.board) + "::" + hostInDescriptor(name.host) +
           "::" + name.device + "::INSTR";
}

std::optional<std::uint16_t> logicalAddressOfDevice(std::string_view device) {
    constexpr std::string_view kVxiDevice = "vxi";
    if (!startsWithNoCase(device, kVxiDevice)) return std::nullopt;
    device.remove_prefix(kVxiDevice.size());
    const std::size_t comma = device.find(',');
    // The interface part must be a nonempty run of digits before a comma: "vxi0,24" passes, while
    // "vxi,24" and "vxi0" give nothing.
    if (comma == 0 || comma == std::string_view::npos || !allOf(device.substr(0, comma), isAsciiDigit))
        return std::nullopt;
    const std::string_view address = device.substr(comma + 1);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(address.data(), address.data() + address.size(), value);
    // The whole rest must be a number no greater than 255, so "vxi0,24x", "vxi0," and "vxi0,300"
    // give nothing.
    if (address.empty() || error != std::errc{} || end != address.data() + address.size() ||
        value > kMaxLogicalAddress)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace kqvisa
