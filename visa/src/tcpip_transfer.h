// Reading a reply over VXI-11: the device stops at END, at the termination character (which it is
// told) or at the count, so a read takes one call per piece instead of one per byte.
#pragma once

#include <cstddef>

#include "message_transfer.h"
#include "tcpip_link.h"

namespace kqvisa {

// As readFromModule, on a TCPIP session. The caller holds the session's mutex.
TransferResult readFromTcpip(InstrumentSession& session, TcpipLink& link, char* into, std::size_t max);

}  // namespace kqvisa
