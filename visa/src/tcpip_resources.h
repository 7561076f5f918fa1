// Instruments on the network as resources: opening a TCPIP session, the modules of the hosts named in
// KQ7120_VISA_HOSTS for a resource search, and the attributes only a TCPIP resource has.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "attribute_table.h"
#include "session.h"
#include "tcpip_link.h"
#include "tcpip_resource_name.h"

namespace kqvisa {

inline constexpr const char* kRemoteHostsVariable = "KQ7120_VISA_HOSTS";

// A session on `name`, linked and described; throws as TcpipLink's constructor.
std::shared_ptr<InstrumentSession> openTcpipSession(const TcpipName& name, const kqsim::Deadline& deadline);

// The modules of the hosts KQ7120_VISA_HOSTS names (separated by spaces, commas or semicolons): each
// module a chassis server lists as "TCPIP0::HOST::vxiN,LA::INSTR", "TCPIP0::HOST::inst0::INSTR" for
// another device that answers. A host that does not answer within a short wait adds nothing.
std::vector<ResourceDetails> remoteHostResources();

// The session's VXI-11 link, or nullptr for a session of another kind.
TcpipLink* tcpipLinkOf(const InstrumentSession& session);

// The value of `id` for a TCPIP resource, when it differs from a VXI module's.
std::optional<AttributeValue> tcpipAttribute(const ResourceDetails& resource, ViAttr id);
// Whether `id` is a VXI identity attribute that a TCPIP resource of another maker's device lacks
// (VI_ERROR_NSUP_ATTR): its slot, maker, model and registers are not known.
bool tcpipIdentityUnknown(const ResourceDetails& resource, ViAttr id);

}  // namespace kqvisa
