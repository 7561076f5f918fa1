// Descriptors of instruments on the network, reached by VXI-11: "TCPIP[board]::HOST[::DEVICE][::INSTR]".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kqvisa {

struct TcpipName {
    std::uint16_t board = 0;
    std::string host;              // a name, an IPv4 address or an IPv6 address without its brackets
    std::string device = "inst0";  // the VXI-11 device name, as written
    bool operator==(const TcpipName&) const = default;
};

// Case-insensitive prefix and class; HOST is a name, an IPv4 address or a bracketed IPv6 address.
// DEVICE is a run of letters, digits, ',', '.', '_' and '-' (inst0, vxi0,24, gpib0,5); without it the
// device is inst0. Nothing else (SOCKET resources, an empty host) is accepted.
std::optional<TcpipName> parseTcpipName(std::string_view text);

// "TCPIP0::host::device::INSTR", an IPv6 host in brackets.
std::string canonicalName(const TcpipName& name);

// The host as a descriptor writes it: an IPv6 address in brackets.
std::string hostInDescriptor(std::string_view host);

// The logical address a device name states ("vxi0,24" gives 24), if any.
std::optional<std::uint16_t> logicalAddressOfDevice(std::string_view device);

}  // namespace kqvisa

namespace kqvisa {

// What a TCPIP resource adds to a module's details: its name, the address it was reached at, and the
// VXI logical address when the device name states it or the chassis server tells it.
struct TcpipEndpoint {
    TcpipName name;
    std::string address;
    std::optional<std::uint16_t> logicalAddress;
    bool moduleKnown = false;  // the chassis server listed the module (slot, maker, model)
};

}  // namespace kqvisa
