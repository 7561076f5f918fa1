// How VXI-11 clients find the server's core port with no set-up: the server registers it with the
// system's portmapper (rpcbind) when one answers on this machine, or answers portmapper calls
// itself (on port 111, or the port given with --portmapper-port).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kqsim {

struct Vxi11Ports {
    std::uint16_t core = 0;
    std::uint16_t abort = 0;
};

// The server's own answer to one portmapper call (a record of a TCP connection, or a UDP datagram).
// GETPORT gives the core port for the core program (version 1, TCP), the abort port for the abort
// program, 0 for anything else; NULL is answered; SET and UNSET are refused (false), as this is no
// general portmapper; other versions get PROG_MISMATCH, so a client falls back to version 2.
// Nothing when the bytes are no RPC call: their connection is closed, their datagram dropped.
std::optional<std::vector<std::uint8_t>> answerPortmapperCall(std::span<const std::uint8_t> record,
                                                              const Vxi11Ports& ports);

enum class Registration {
    registered,     // the system portmapper maps the core program to our port
    anotherServer,  // it maps it to the port of another server that answers there
    refused,        // it answers but does not take the mapping
    noPortmapper,   // nothing answers as a portmapper on 127.0.0.1:111
};

// Maps the core program to `corePort` with the portmapper on 127.0.0.1:111. A mapping left by a
// server that is gone is replaced; a live one is kept (`otherPort` tells its port). Each exchange
// is bounded by a short timeout.
Registration registerWithSystemPortmapper(std::uint16_t corePort, std::uint16_t& otherPort);
// Removes the mapping again (when this server made it).
void unregisterFromSystemPortmapper(std::uint16_t corePort);

}  // namespace kqsim
