// viTerminate: a TCPIP session's call in progress ends through the device's abort channel, which
// needs none of the session's locks (the call holds them). Sessions of the simulated mainframe have
// no calls to end from outside.
#include <chrono>

#include "api_call.h"
#include "export.h"
#include "tcpip_resources.h"

using namespace kqvisa;

namespace {

// How long the device may take to confirm the abort.
constexpr auto kAbortWait = std::chrono::seconds(2);

}  // namespace

extern "C" {

KQ_VISA_EXPORT ViStatus viTerminate(ViObject vi, ViUInt16, ViJobId) {
    return guardedCall([&]() -> ViStatus {
        const auto session = sessionTable().instrument(vi);
        if (!session) return sessionTable().contains(vi) ? VI_ERROR_NSUP_OPER : VI_ERROR_INV_OBJECT;
        TcpipLink* link = tcpipLinkOf(*session);
        if (!link) return VI_ERROR_NSUP_OPER;
        link->abort(std::chrono::steady_clock::now() + kAbortWait);
        return VI_SUCCESS;
    });
}

}  // extern "C"
