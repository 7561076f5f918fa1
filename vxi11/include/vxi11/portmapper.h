// The portmapper (program 100000 version 2): where a client asks on which port a program listens.
// NULL takes and gives Void (rpc.h); SET and UNSET take a Mapping and give a PortmapperBool; GETPORT
// takes a Mapping (its port ignored) and gives a PortmapperPort, 0 when the program is unknown.
#pragma once

#include <cstdint>

#include "vxi11/xdr.h"

namespace vxi11 {

inline constexpr std::uint32_t kPortmapperProgram = 100000;
inline constexpr std::uint32_t kPortmapperVersion = 2;
inline constexpr std::uint16_t kPortmapperPort = 111;
inline constexpr std::uint32_t kProtocolTcp = 6;
inline constexpr std::uint32_t kProtocolUdp = 17;

enum class PortmapperProcedure : std::uint32_t {
    null = 0,
    set = 1,
    unset = 2,
    getport = 3,
};

struct Mapping {
    std::uint32_t prog = 0;
    std::uint32_t vers = 0;
    std::uint32_t prot = kProtocolTcp;
    std::uint32_t port = 0;
    bool operator==(const Mapping&) const = default;
};

struct PortmapperPort {
    std::uint32_t port = 0;
    bool operator==(const PortmapperPort&) const = default;
};

struct PortmapperBool {
    bool success = false;
    bool operator==(const PortmapperBool&) const = default;
};

void encodeTo(XdrWriter& writer, const Mapping& message);
void encodeTo(XdrWriter& writer, const PortmapperPort& message);
void encodeTo(XdrWriter& writer, const PortmapperBool& message);

void decodeFrom(XdrReader& reader, Mapping& message);
void decodeFrom(XdrReader& reader, PortmapperPort& message);
void decodeFrom(XdrReader& reader, PortmapperBool& message);

}  // namespace vxi11
