// Resource manager, sessions, resource search and descriptor parsing.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "api_call.h"
#include "attribute_values.h"
#include "export.h"
#include "fault_plan.h"
#include "find_expression.h"
#include "tcpip_resources.h"
#include "text_buffer.h"

using namespace kqvisa;

namespace {

constexpr ViAccessMode kLockModes = VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK;
constexpr ViAccessMode kKnownModes = kLockModes | VI_LOAD_CONFIG;

ViStatus checkAccessMode(ViAccessMode mode) {
    // Rejects any bit outside the known modes and a request for both locks. Example:
    // VI_EXCLUSIVE_LOCK | VI_LOAD_CONFIG passes, VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK fails.
    if ((mode & ~kKnownModes) != 0 || (mode & kLockModes) == kLockModes) return VI_ERROR_INV_ACC_MODE;
    return VI_SUCCESS;
}

// The lock an access mode asks viOpen to take, waiting `timeout` ms for it.
ViStatus lockOnOpen(InstrumentSession& session, ViAccessMode mode, ViUInt32 timeout) {
    // The exclusive bit is tested first; with neither lock bit set, no lock is taken and the open
    // goes on.
    const kqsim::LockType type = (mode & VI_EXCLUSIVE_LOCK) != 0 ? kqsim::LockType::Exclusive
                                 : (mode & VI_SHARED_LOCK) != 0  ? kqsim::LockType::Shared
                                                                 : kqsim::LockType::None;
    if (type == kqsim::LockType::None) return VI_SUCCESS;
    // VI_TMO_INFINITE gives a default-constructed Deadline; any other timeout counts from now.
    const kqsim::Deadline deadline = timeout == VI_TMO_INFINITE
                                         ? kqsim::Deadline()
                                         : kqsim::deadlineAfter(std::chrono::milliseconds(timeout));
    const kqsim::LockGrant granted = session.link->lock(type, {}, deadline);
    // Only a Busy outcome fails, as VI_ERROR_RSRC_LOCKED; every other grant outcome counts as
    // success.
    return granted.outcome == kqsim::LockOutcome::Busy ? VI_ERROR_RSRC_LOCKED : VI_SUCCESS;
}

// Declared ahead so openSession can call it before its definition below.
std::optional<ResourceDetails> findResource(const ResourceName& name);

// The connection to an instrument on the network is made within the default timeout, or the lock
// timeout of viOpen when that is longer.
kqsim::Deadline connectionDeadline(ViUInt32 timeout) {
    constexpr ViUInt32 kDefaultTimeout = 2000;
    // Example: 500 ms waits 2000 ms, 5000 ms waits 5000 ms, and VI_TMO_INFINITE waits the default
    // 2000 ms.
    const ViUInt32 wait = timeout == VI_TMO_INFINITE ? kDefaultTimeout : std::max(timeout, kDefaultTimeout);
    return kqsim::deadlineAfter(std::chrono::milliseconds(wait));
}

// Network names are tried first, so a name parseTcpipName accepts never reaches the module lookup;
// on the module path a failure sets `status` and returns null.
std::shared_ptr<InstrumentSession> openSession(std::string_view name, ViUInt32 timeout, ViStatus& status) {
    if (const auto tcpip = parseTcpipName(name)) return openTcpipSession(*tcpip, connectionDeadline(timeout));
    const auto parsed = parseResourceName(name);
    if (!parsed) {
        status = VI_ERROR_INV_RSRC_NAME;
        return nullptr;
    }
    auto resource = findResource(*parsed);
    if (!resource) {
        status = VI_ERROR_RSRC_NFOUND;
        return nullptr;
    }
    auto session = std::make_shared<InstrumentSession>();
    // The link is opened first because the port is keyed by the module it reaches; every session
    // on that module gets the same port.
    session->link = resource->mainframe->openLink(resource->module);
    session->port = ModulePort::of(*session->link);
    session->resource = std::move(*resource);
    return session;
}

// The mainframe's modules, then those of the hosts KQ7120_VISA_HOSTS names.
std::vector<ResourceDetails> searchedResources() {
    // The list viFindRsrc searches; opening by name looks only in mainframeResources, through
    // findResource.
    std::vector<ResourceDetails> resources = mainframeResources();
    std::vector<ResourceDetails> remote = remoteHostResources();
    resources.insert(resources.end(), std::make_move_iterator(remote.begin()),
                     std::make_move_iterator(remote.end()));
    return resources;
}

std::optional<ResourceDetails> findResource(const ResourceName& name) {
    // Returns the first mainframe resource whose parsed name equals `name`.
    for (ResourceDetails& resource : mainframeResources()) {
        if (resource.name == name) return std::move(resource);
    }
    return std::nullopt;
}

}  // namespace

extern "C" {

KQ_VISA_EXPORT ViStatus viOpenDefaultRM(ViPSession vi) {
    return tracedCall(Op::OpenDefaultRM, VI_NULL, [&](TraceRecord& record) -> ViStatus {
        if (vi == nullptr) return VI_ERROR_USER_BUF;
        *vi = VI_NULL;
        // The output is set to VI_NULL before a planned failure can return, so a failed call
        // leaves VI_NULL there.
        if (const auto failure = takeFailure(Op::OpenDefaultRM)) return *failure;
        *vi = sessionTable().addResourceManager();
        record.value = *vi;
        return VI_SUCCESS;
    });
}

KQ_VISA_EXPORT ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                               ViPSession vi) {
    return tracedCall(Op::Open, sesn, [&](TraceRecord& record) -> ViStatus {
        // The output is cleared first whenever present, so every failure leaves VI_NULL there.
        if (vi != nullptr) *vi = VI_NULL;
        // The order sets which error wins when several apply: an invalid manager session is
        // reported before a null output pointer.
        if (!sessionTable().resourceManager(sesn)) return VI_ERROR_INV_OBJECT;
        if (vi == nullptr) return VI_ERROR_USER_BUF;
        if (name == nullptr) return VI_ERROR_INV_RSRC_NAME;
        record.data = name;
        if (const auto failure = takeFailure(Op::Open)) return *failure;
        if (const ViStatus status = checkAccessMode(mode); status != VI_SUCCESS) return status;
        ViStatus openStatus = VI_SUCCESS;
        auto session = openSession(name, timeout, openStatus);
        if (!session) return openStatus;
        // A lock that cannot be had fails the open; the session was never added to the table, so
        // it is released when this call returns.
        if (const ViStatus status = lockOnOpen(*session, mode, timeout); status != VI_SUCCESS) return status;
        const ViSession id = sessionTable().addInstrument(sesn, std::move(session));
        // A VI_NULL id from the table is reported as VI_ERROR_INV_OBJECT.
        if (id == VI_NULL) return VI_ERROR_INV_OBJECT;
        *vi = id;
        record.value = id;
        return VI_SUCCESS;
    });
}

KQ_VISA_EXPORT ViStatus viClose(ViObject vi) {
    return tracedCall(Op::Close, vi, [&](TraceRecord&) -> ViStatus {
        // Closing VI_NULL is a warning and does not consult the table.
        if (vi == VI_NULL) return VI_WARN_NULL_OBJECT;
        if (const auto failure = takeFailure(Op::Close)) return *failure;
        return sessionTable().close(vi) ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
    });
}

KQ_VISA_EXPORT ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt,
                                   ViChar desc[]) {
    return tracedCall(Op::FindRsrc, sesn, [&](TraceRecord& record) -> ViStatus {
        // All outputs are reset first, so any failure leaves no list, a zero count and an empty
        // descriptor.
        if (vi != nullptr) *vi = VI_NULL;
        if (retCnt != nullptr) *retCnt = 0;
        if (desc != nullptr) desc[0] = '\0';
        if (!sessionTable().resourceManager(sesn)) return VI_ERROR_INV_OBJECT;
        if (expr == nullptr) return VI_ERROR_INV_EXPR;
        record.data = expr;
        if (desc == nullptr) return VI_ERROR_USER_BUF;
        if (const auto failure = takeFailure(Op::FindRsrc)) return *failure;
        const auto expression = FindExpression::parse(expr);
        if (!expression) return VI_ERROR_INV_EXPR;

        auto list = std::make_shared<FindList>();
        for (const ResourceDetails& resource : searchedResources()) {
            // Attributes are looked up per resource through this lookup, beside the descriptor
            // text.
            const AttributeLookup attributes = [&resource](const AttributeInfo& info) {
                return resourceAttribute(resource, info);
            };
            if (expression->matches(resource.descriptor, attributes))
                list->matches.push_back(resource.descriptor);
        }
        record.value = list->matches.size();
        // No match is an error, and then no find list is registered.
        if (list->matches.empty()) return VI_ERROR_RSRC_NFOUND;

        // The first match goes back in `desc`, while retCnt counts all matches.
        copyToBuffer(list->matches.front(), desc);
        if (retCnt != nullptr) *retCnt = static_cast<ViUInt32>(list->matches.size());
        // Without a `vi` pointer the list is discarded, and only the first descriptor and the
        // count are returned.
        if (vi != nullptr) {
            const ViFindList id = sessionTable().addFindList(sesn, std::move(list));
            if (id == VI_NULL) return VI_ERROR_INV_OBJECT;
            *vi = id;
        }
        return VI_SUCCESS;
    });
}

KQ_VISA_EXPORT ViStatus viFindNext(ViFindList vi, ViChar desc[]) {
    return tracedCall(Op::FindNext, vi, [&](TraceRecord& record) -> ViStatus {
        if (desc != nullptr) desc[0] = '\0';
        const auto list = sessionTable().findList(vi);
        if (!list) return VI_ERROR_INV_OBJECT;
        if (desc == nullptr) return VI_ERROR_USER_BUF;
        if (const auto failure = takeFailure(Op::FindNext)) return *failure;
        std::lock_guard lock(list->mutex);
        // Matches are handed out in order under the list's mutex, so two viFindNext calls never
        // take the same position; past the end each call gives VI_ERROR_RSRC_NFOUND.
        if (list->next >= list->matches.size()) return VI_ERROR_RSRC_NFOUND;
        record.data = list->matches[list->next++];
        copyToBuffer(record.data, desc);
        return VI_SUCCESS;
    });
}

KQ_VISA_EXPORT ViStatus viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType,
                                      ViPUInt16 intfNum, ViChar rsrcClass[], ViChar expandedUnaliasedName[],
                                      ViChar aliasIfExists[]) {
    return tracedCall(Op::ParseRsrc, rmSesn, [&](TraceRecord& record) -> ViStatus {
        if (!sessionTable().resourceManager(rmSesn)) return VI_ERROR_INV_OBJECT;
        if (rsrcName == nullptr) return VI_ERROR_INV_RSRC_NAME;
        record.data = rsrcName;
        if (const auto failure = takeFailure(Op::ParseRsrc)) return *failure;
        // Network names are parsed first, as in viOpen; both paths report class INSTR and an empty
        // alias.
        if (const auto tcpip = parseTcpipName(rsrcName)) {
            if (intfType != nullptr) *intfType = VI_INTF_TCPIP;
            if (intfNum != nullptr) *intfNum = tcpip->board;
            if (rsrcClass != nullptr) copyToBuffer("INSTR", rsrcClass);
            if (expandedUnaliasedName != nullptr) copyToBuffer(canonicalName(*tcpip), expandedUnaliasedName);
            if (aliasIfExists != nullptr) copyToBuffer("", aliasIfExists);
            return VI_SUCCESS;
        }
        const auto name = parseResourceName(rsrcName);
        if (!name) return VI_ERROR_INV_RSRC_NAME;
        if (intfType != nullptr) *intfType = interfaceType(name->interface);
        if (intfNum != nullptr) *intfNum = name->board;
        if (rsrcClass != nullptr) copyToBuffer("INSTR", rsrcClass);
        if (expandedUnaliasedName != nullptr) copyToBuffer(canonicalName(*name), expandedUnaliasedName);
        if (aliasIfExists != nullptr) copyToBuffer("", aliasIfExists);
        return VI_SUCCESS;
    });
}

KQ_VISA_EXPORT ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType,
                                    ViPUInt16 intfNum) {
    // The same parse with the three string outputs left out.
    return viParseRsrcEx(rmSesn, rsrcName, intfType, intfNum, nullptr, nullptr, nullptr);
}

}  // extern "C"
