// Event operations. The simulated mainframe raises no events (no service requests, interrupts or
// triggers reach the controller), so no event can be enabled there; clients that switch events off
// before closing a session (as PyVISA does) get the standard "already disabled" answers. An
// instrument on the network delivers service requests through its interrupt channel, to the queue.
#include <algorithm>
#include <chrono>

#include "api_call.h"
#include "export.h"
#include "fault_plan.h"
#include "tcpip_resources.h"

using namespace kqvisa;

namespace {

constexpr ViEventType kEventTypes[] = {
    VI_EVENT_IO_COMPLETION,   VI_EVENT_TRIG,
    VI_EVENT_SERVICE_REQ,     VI_EVENT_CLEAR,
    VI_EVENT_EXCEPTION,       VI_EVENT_GPIB_CIC,
    VI_EVENT_GPIB_TALK,       VI_EVENT_GPIB_LISTEN,
    VI_EVENT_VXI_VME_SYSFAIL, VI_EVENT_VXI_VME_SYSRESET,
    VI_EVENT_VXI_SIGP,        VI_EVENT_VXI_VME_INTR,
    VI_EVENT_PXI_INTR,        VI_EVENT_TCPIP_CONNECT,
    VI_EVENT_USB_INTR,
};

constexpr ViUInt16 kMechanisms = VI_QUEUE | VI_HNDLR | VI_SUSPEND_HNDLR;

bool knownEvent(ViEventType type) {
    return std::find(std::begin(kEventTypes), std::end(kEventTypes), type) != std::end(kEventTypes);
}

ViStatus checkEventArguments(ViEventType type, ViUInt16 mechanism, bool allowAllEnabled) {
    if (!knownEvent(type) && !(allowAllEnabled && type == VI_ALL_ENABLED_EVENTS)) return VI_ERROR_INV_EVENT;
    const bool validMechanism =
        mechanism == VI_ALL_MECH || (mechanism != 0 && (mechanism & ~kMechanisms) == 0);
    if (!validMechanism) return VI_ERROR_INV_MECH;
    return VI_SUCCESS;
}

// The VXI-11 link of a session that can take service requests for `type`, or nullptr.
std::shared_ptr<InstrumentSession> serviceRequestSession(ViSession vi, ViEventType type) {
    if (type != VI_EVENT_SERVICE_REQ && type != VI_ALL_ENABLED_EVENTS) return nullptr;
    auto session = sessionTable().instrument(vi);
    if (!session || !tcpipLinkOf(*session)) return nullptr;
    return session;
}

kqsim::Deadline eventDeadline(ViUInt32 timeout) {
    if (timeout == VI_TMO_INFINITE) return std::nullopt;
    return kqsim::deadlineAfter(std::chrono::milliseconds(timeout));
}

template <class Body>
ViStatus eventCall(Op op, ViSession vi, ViEventType type, Body&& body) {
    return tracedCall(op, vi, [&](TraceRecord& record) -> ViStatus {
        record.value = type;
        if (!sessionTable().instrument(vi) && !sessionTable().resourceManager(vi)) return VI_ERROR_INV_OBJECT;
        if (const auto failure = takeFailure(op)) return *failure;
        return body();
    });
}

}  // namespace

extern "C" {

KQ_VISA_EXPORT ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism,
                                      ViEventFilter) {
    return eventCall(Op::EnableEvent, vi, eventType, [&] {
        if (const ViStatus status = checkEventArguments(eventType, mechanism, false); status != VI_SUCCESS) {
            return status;
        }
        const auto session = serviceRequestSession(vi, eventType);
        if (!session) return VI_ERROR_NSUP_OPER;
        if (mechanism != VI_QUEUE) return VI_ERROR_NSUP_MECH;
        std::lock_guard lock(session->mutex);
        TcpipLink& link = *tcpipLinkOf(*session);
        if (link.serviceRequestsEnabled()) return VI_SUCCESS_EVENT_EN;
        link.enableServiceRequests(operationDeadline(*session));
        return VI_SUCCESS;
    });
}

KQ_VISA_EXPORT ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism) {
    return eventCall(Op::DisableEvent, vi, eventType, [&] {
        if (const ViStatus status = checkEventArguments(eventType, mechanism, true); status != VI_SUCCESS) {
            return status;
        }
        const auto session = serviceRequestSession(vi, eventType);
        if (!session || (mechanism & VI_QUEUE) == 0) return VI_SUCCESS_EVENT_DIS;
        std::lock_guard lock(session->mutex);
        TcpipLink& link = *tcpipLinkOf(*session);
        if (!link.serviceRequestsEnabled()) return VI_SUCCESS_EVENT_DIS;
        link.disableServiceRequests(operationDeadline(*session));
        return VI_SUCCESS;
    });
}

KQ_VISA_EXPORT ViStatus viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism) {
    return eventCall(Op::DiscardEvents, vi, eventType, [&] {
        if (const ViStatus status = checkEventArguments(eventType, mechanism, true); status != VI_SUCCESS) {
            return status;
        }
        if (const auto session = serviceRequestSession(vi, eventType); session && (mechanism & VI_QUEUE) != 0)
            tcpipLinkOf(*session)->discardServiceRequests();
        return VI_SUCCESS_QUEUE_EMPTY;
    });
}

// A service request taken from the queue has no context of its own: outContext is VI_NULL.
KQ_VISA_EXPORT ViStatus viWaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout,
                                      ViPEventType outEventType, ViPEvent outContext) {
    if (outEventType != nullptr) *outEventType = 0;
    if (outContext != nullptr) *outContext = VI_NULL;
    return eventCall(Op::WaitOnEvent, vi, inEventType, [&] {
        if (!knownEvent(inEventType) && inEventType != VI_ALL_ENABLED_EVENTS) return VI_ERROR_INV_EVENT;
        // Waits without the session's mutex, so that other threads go on using the session.
        const auto session = serviceRequestSession(vi, inEventType);
        if (!session || !tcpipLinkOf(*session)->serviceRequestsEnabled()) return VI_ERROR_NENABLED;
        if (!tcpipLinkOf(*session)->takeServiceRequest(eventDeadline(timeout))) return VI_ERROR_TMO;
        if (outEventType != nullptr) *outEventType = VI_EVENT_SERVICE_REQ;
        return VI_SUCCESS;
    });
}

}  // extern "C"
