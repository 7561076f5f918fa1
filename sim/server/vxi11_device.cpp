/*
 * Carries out VXI-11 core channel calls on the simulated modules by turning each one into requests
 * to the shared ChassisService, under a program id of its own for each link. coreCall decodes a
 * call and queues it on its link; each link runs its calls strictly in order, and the front call
 * is the one in progress. A call that cannot finish yet, because it waits for a lock, a reply or
 * room in a FIFO, keeps its deadlines in the Call and returns a retry time. advance and nextWake
 * let the server's loop retry such calls, abortCall can answer one early, and endLink or
 * connectionClosed drop a link together with its program.
 */
#include "vxi11_device.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <string>
#include <type_traits>

#include "vxi11/rpc.h"
#include "vxi11_device_name.h"

namespace kqsim {

namespace {

using protocol::MessageType;
using protocol::PayloadReader;
using vxi11::CoreProcedure;
using vxi11::Device_ErrorCode;
using Outcome = ChassisService::Outcome;

// The links' programs in the ChassisService, far above the numbers its socket connections get.
constexpr ChassisService::ProgramId kFirstLinkProgram = ChassisService::ProgramId{1} << 62;
// A16 space: register offsets run from 0 to 0xFFFF.
constexpr std::uint32_t kLastRegisterOffset = 0xFFFF;
// The longest pause of a block write waiting for room in a FIFO, so it fills the FIFO as it drains.
constexpr std::chrono::milliseconds kLongestRoomWait{1};
// A lower bound on that pause, so that a FIFO reporting room almost at once still does not make
// the loop spin.
constexpr std::chrono::microseconds kShortestRoomWait{100};

std::chrono::milliseconds milliseconds(std::uint32_t value) { return std::chrono::milliseconds(value); }

// Only an answer of type Ok counts as success; any other kind of outcome or message type is a
// failure.
bool succeeded(const Outcome& outcome) {
    return outcome.kind == Outcome::Kind::Answer && outcome.type == MessageType::Ok;
}

// The reader is built over the outcome's payload, so each caller keeps its outcome in a local for
// as long as it reads.
PayloadReader readerOf(const Outcome& outcome) {
    return PayloadReader({outcome.payload.data(), outcome.payload.size()});
}

// Whether a register access of `count` words from `offset` stays within the A16 offsets.
bool withinRegisters(std::uint32_t offset, std::size_t count, bool increment) {
    if (offset > kLastRegisterOffset) return false;
    if (!increment || count == 0) return true;
    // Words sit 2 bytes apart, so the last one is at offset + 2*(count-1); the division keeps the
    // check from overflowing. For example, offset 0xFFFC allows (0xFFFF-0xFFFC)/2 = 1, so count 2
    // passes (0xFFFC, 0xFFFE) and count 3 fails.
    return (count - 1) <= (kLastRegisterOffset - offset) / 2;
}

}  // namespace

Vxi11Device::Vxi11Device(ChassisService& service, std::shared_ptr<const Mainframe> mainframe,
                         Vxi11Replies& replies)
    : service_(service), mainframe_(std::move(mainframe)), replies_(replies) {}

// Each link's program is removed from the shared service; calls still queued are dropped without a
// reply.
Vxi11Device::~Vxi11Device() {
    for (const auto& [id, link] : links_) service_.removeProgram(link.program);
}

// Any other procedure is answered procUnavail by coreCall before its arguments are decoded.
bool Vxi11Device::carriesOut(CoreProcedure procedure) {
    switch (procedure) {
        case CoreProcedure::create_link:
        case CoreProcedure::device_write:
        case CoreProcedure::device_read:
        case CoreProcedure::device_readstb:
        case CoreProcedure::device_trigger:
        case CoreProcedure::device_clear:
        case CoreProcedure::device_remote:
        case CoreProcedure::device_local:
        case CoreProcedure::device_lock:
        case CoreProcedure::device_unlock:
        case CoreProcedure::device_enable_srq:
        case CoreProcedure::device_docmd:
        case CoreProcedure::destroy_link:
            return true;
        default:
            return false;
    }
}

// `as` takes a std::type_identity tag so that one lambda can decode into each parameter type; a
// failed decode gives nullopt, which coreCall answers with garbageArgs.
std::optional<Vxi11Device::Arguments> Vxi11Device::decodeArguments(CoreProcedure procedure,
                                                                   std::span<const std::uint8_t> bytes) {
    const auto as = [&](auto type) -> std::optional<Arguments> {
        auto decoded = vxi11::decode<typename decltype(type)::type>(bytes);
        if (!decoded.ok()) return std::nullopt;
        return Arguments(std::move(decoded.value));
    };
    switch (procedure) {
        case CoreProcedure::create_link:
            return as(std::type_identity<vxi11::Create_LinkParms>());
        case CoreProcedure::device_write:
            return as(std::type_identity<vxi11::Device_WriteParms>());
        case CoreProcedure::device_read:
            return as(std::type_identity<vxi11::Device_ReadParms>());
        case CoreProcedure::device_readstb:
        case CoreProcedure::device_trigger:
        case CoreProcedure::device_clear:
        case CoreProcedure::device_remote:
        case CoreProcedure::device_local:
            return as(std::type_identity<vxi11::Device_GenericParms>());
        case CoreProcedure::device_lock:
            return as(std::type_identity<vxi11::Device_LockParms>());
        case CoreProcedure::device_unlock:
        case CoreProcedure::destroy_link:
            return as(std::type_identity<vxi11::Device_Link>());
        case CoreProcedure::device_enable_srq:
            return as(std::type_identity<vxi11::Device_EnableSrqParms>());
        case CoreProcedure::device_docmd:
            return as(std::type_identity<vxi11::Device_DocmdParms>());
        default:
            return std::nullopt;
    }
}

// Parameter types without a lid field, such as create_link's, give 0; coreCall deals with
// create_link before it looks a link up.
std::int32_t Vxi11Device::linkOf(const Arguments& arguments) {
    return std::visit(
        [](const auto& parms) -> std::int32_t {
            if constexpr (requires { parms.lid; })
                return parms.lid;
            else
                return 0;
        },
        arguments);
}

// Each procedure must be answered in its own response structure, zeroed apart from the error;
// procedures whose response is a bare Device_Error take the default branch.
std::vector<std::uint8_t> Vxi11Device::errorResult(CoreProcedure procedure, Device_ErrorCode error) {
    switch (procedure) {
        case CoreProcedure::create_link:
            return vxi11::encode(vxi11::Create_LinkResp{error, 0, 0, 0});
        case CoreProcedure::device_write:
            return vxi11::encode(vxi11::Device_WriteResp{error, 0});
        case CoreProcedure::device_read:
            return vxi11::encode(vxi11::Device_ReadResp{error, 0, {}});
        case CoreProcedure::device_readstb:
            return vxi11::encode(vxi11::Device_ReadStbResp{error, 0});
        case CoreProcedure::device_docmd:
            return vxi11::encode(vxi11::Device_DocmdResp{error, {}});
        default:
            return vxi11::encode(vxi11::Device_Error{error});
    }
}

void Vxi11Device::coreCall(Vxi11Connection connection, std::uint32_t xid, CoreProcedure procedure,
                           std::span<const std::uint8_t> arguments, Clock::time_point now) {
    if (!carriesOut(procedure)) {
        replies_.reply(connection,
                       vxi11::encodeReply(vxi11::acceptedReply(xid, vxi11::AcceptStat::procUnavail)));
        return;
    }
    // Decoded before any link lookup, so malformed arguments are answered garbageArgs even for a
    // link that does not exist.
    auto decoded = decodeArguments(procedure, arguments);
    if (!decoded) {
        replies_.reply(connection,
                       vxi11::encodeReply(vxi11::acceptedReply(xid, vxi11::AcceptStat::garbageArgs)));
        return;
    }
    // `size` keeps the encoded argument length, which unansweredBytes adds up for the connection's
    // backlog.
    Call call;
    call.connection = connection;
    call.xid = xid;
    call.procedure = procedure;
    call.arguments = std::move(*decoded);
    call.size = arguments.size();
    // create_link has no link to queue on yet; createLink makes one and queues the call on it.
    if (procedure == CoreProcedure::create_link) {
        createLink(std::move(call), now);
        return;
    }
    const auto found = links_.find(linkOf(call.arguments));
    // A link is its connection's: another connection naming it names no link of its own.
    if (found == links_.end() || found->second.connection != connection) {
        finish(call, errorResult(procedure, Device_ErrorCode::invalidLinkIdentifier));
        return;
    }
    found->second.calls.push_back(std::move(call));
    // Only a call landing on an empty queue runs now; later calls wait until runCalls has finished
    // the ones ahead of them.
    if (found->second.calls.size() == 1) runCalls(found->first, now);
    // The call may have changed a module's service request, so links with SRQ enabled are checked
    // after it.
    checkServiceRequests();
}

// Answers the named link's in-progress call with abort, then replies to the abort call itself and
// lets the link's next calls run.
void Vxi11Device::abortCall(Vxi11Connection connection, std::uint32_t xid,
                            std::span<const std::uint8_t> arguments, Clock::time_point now) {
    const auto decoded = vxi11::decode<vxi11::Device_Link>(arguments);
    if (!decoded.ok()) {
        replies_.reply(connection,
                       vxi11::encodeReply(vxi11::acceptedReply(xid, vxi11::AcceptStat::garbageArgs)));
        return;
    }
    // Only the link id is checked here, not which connection the link belongs to.
    const auto found = links_.find(decoded.value.lid);
    if (found == links_.end()) {
        replies_.reply(connection,
                       vxi11::encodeReply(vxi11::acceptedReply(xid),
                                          vxi11::Device_Error{Device_ErrorCode::invalidLinkIdentifier}));
        return;
    }
    Link& link = found->second;
    // The first call of a link is the one in progress: it waits, or it would have been answered.
    if (!link.calls.empty() && link.calls.front().procedure != CoreProcedure::create_link) {
        // Moved out and popped before its reply, so the queue has already moved on when finish
        // sends it.
        const Call aborted = std::move(link.calls.front());
        link.calls.pop_front();
        // A block write reports how many words it took before the abort: 40 of 100 taken gives
        // abort with the count 40, in the byte order the client asked for.
        if (aborted.block) {
            const auto taken = static_cast<std::uint32_t>(aborted.wordsTaken);
            finish(aborted,
                   vxi11::encode(vxi11::Device_DocmdResp{
                       Device_ErrorCode::abort,
                       vxi11::encodeCount(
                           taken, std::get<vxi11::Device_DocmdParms>(aborted.arguments).network_order)}));
        } else {
            finish(aborted, errorResult(aborted.procedure, Device_ErrorCode::abort));
        }
    }
    // The abort call's own reply goes out after the aborted call's reply, and only then do the
    // link's remaining calls run.
    replies_.reply(connection, vxi11::encodeReply(vxi11::acceptedReply(xid), vxi11::Device_Error{}));
    runCalls(decoded.value.lid, now);
    checkServiceRequests();
}

void Vxi11Device::advance(Clock::time_point now) {
    // Ids are gathered first because runCalls can erase links (a destroy_link, or a create_link
    // that cannot lock), which would break the iteration.
    std::vector<std::int32_t> due;
    for (const auto& [id, link] : links_) {
        // A call waiting for a lock is retried on every advance, since the lock may go without any
        // deadline passing; other calls only once their retryAt has come.
        if (!link.calls.empty() && (link.calls.front().waitsForLock || now >= link.calls.front().retryAt))
            due.push_back(id);
    }
    for (const std::int32_t id : due) runCalls(id, now);
    checkServiceRequests();
}

// The earliest retryAt among the links' front calls; with no calls queued, nullopt lets the loop
// wait on events alone.
std::optional<Vxi11Device::Clock::time_point> Vxi11Device::nextWake() const {
    std::optional<Clock::time_point> wake;
    for (const auto& [id, link] : links_) {
        if (link.calls.empty()) continue;
        const Clock::time_point retry = link.calls.front().retryAt;
        wake = wake ? std::min(*wake, retry) : retry;
    }
    return wake;
}

void Vxi11Device::connectionClosed(Vxi11Connection connection) {
    // Ids are collected first because endLink erases from links_; the calls are not answered, as
    // the connection is gone.
    std::vector<std::int32_t> ended;
    for (const auto& [id, link] : links_) {
        if (link.connection == connection) ended.push_back(id);
    }
    for (const std::int32_t id : ended) endLink(id, false);
}

// Counts every queued call of the connection's links, the one in progress included.
std::size_t Vxi11Device::unanswered(Vxi11Connection connection) const {
    std::size_t count = 0;
    for (const auto& [id, link] : links_) {
        if (link.connection == connection) count += link.calls.size();
    }
    return count;
}

std::size_t Vxi11Device::unansweredBytes(Vxi11Connection connection) const {
    std::size_t bytes = 0;
    for (const auto& [id, link] : links_) {
        if (link.connection != connection) continue;
        for (const Call& call : link.calls) bytes += call.size;
    }
    return bytes;
}

void Vxi11Device::createLink(Call call, Clock::time_point now) {
    const auto& parms = std::get<vxi11::Create_LinkParms>(call.arguments);
    // kMaxLinks caps the open links of all connections together, not per connection.
    if (links_.size() >= kMaxLinks) {
        finish(call, errorResult(CoreProcedure::create_link, Device_ErrorCode::outOfResources));
        return;
    }
    // Resolves a device name such as inst0 or vxi<N>,<LA> to the module's index in the mainframe;
    // an unknown name gives deviceNotAccessible.
    const auto module = moduleOfDeviceName(*mainframe_, parms.device);
    if (!module) {
        finish(call, errorResult(CoreProcedure::create_link, Device_ErrorCode::deviceNotAccessible));
        return;
    }
    Link link;
    link.id = newLinkId();
    link.connection = call.connection;
    link.module = *module;
    // The program id is kFirstLinkProgram plus the link id: link 5 becomes (1<<62)+5, far above
    // the ids the service's socket connections get.
    link.program = kFirstLinkProgram + static_cast<ChassisService::ProgramId>(link.id);
    // The program is registered before the create_link call is queued as the link's first call, so
    // that call runs through runCalls like any other and can wait for a lock.
    service_.addProgram(link.program);
    link.calls.push_back(std::move(call));
    const std::int32_t id = link.id;
    links_.emplace(id, std::move(link));
    runCalls(id, now);
}

std::int32_t Vxi11Device::newLinkId() {
    do {
        // Ids run from 1 up to INT32_MAX and then wrap to 1, skipping ids still open, so 0 and
        // negative ids are never given out.
        lastLinkId_ = lastLinkId_ == std::numeric_limits<std::int32_t>::max() ? 1 : lastLinkId_ + 1;
    } while (links_.contains(lastLinkId_));
    return lastLinkId_;
}

// Runs the link's front calls until one has to wait or the queue is empty; the link is looked up
// again on every pass because a finished call may have ended it.
void Vxi11Device::runCalls(std::int32_t linkId, Clock::time_point now) {
    for (;;) {
        const auto found = links_.find(linkId);
        if (found == links_.end() || found->second.calls.empty()) return;
        Link& link = found->second;
        Call& call = link.calls.front();
        Attempt tried;
        try {
            tried = attempt(link, call, now);
        } catch (const std::exception&) {
            tried.result = errorResult(call.procedure, Device_ErrorCode::ioError);
        }
        // No result: the call stays at the front, and its retryAt tells advance and nextWake when
        // to try again.
        if (!tried.result) {
            call.retryAt = tried.retryAt;
            return;
        }
        // The call is moved out and popped before finish, since the reference into the deque is
        // not used past pop_front.
        const Call done = std::move(call);
        link.calls.pop_front();
        finish(done, std::move(*tried.result));
        // endLink answers any calls still queued with invalidLinkIdentifier; the next pass then
        // finds no link and returns.
        if (tried.endsLink) endLink(linkId, true);
    }
}

// Dispatches on the procedure; each branch either returns a result or an Attempt without one,
// whose retryAt says when to try again.
Vxi11Device::Attempt Vxi11Device::attempt(Link& link, Call& call, Clock::time_point now) {
    const auto done = [](std::vector<std::uint8_t> result) {
        Attempt answer;
        answer.result = std::move(result);
        return answer;
    };
    const auto generic = [&]() -> const vxi11::Device_GenericParms& {
        return std::get<vxi11::Device_GenericParms>(call.arguments);
    };
    switch (call.procedure) {
        case CoreProcedure::create_link:
            return attemptCreateLink(link, call, now);
        case CoreProcedure::device_write: {
            const auto& parms = std::get<vxi11::Device_WriteParms>(call.arguments);
            // Data longer than kMaxRecvSize, the size announced at create_link, is refused with
            // parameterError before any lock is checked.
            if (parms.data.size() > kMaxRecvSize)
                return done(vxi11::encode(vxi11::Device_WriteResp{Device_ErrorCode::parameterError, 0}));
            if (const Gate admitted = gate(link, call, parms.flags, parms.lock_timeout, now);
                admitted != Gate::open)
                return notAdmitted(call, admitted, now);
            startRequest(link);
            // The Write request's payload is a one-byte END flag followed by the data bytes.
            append<std::uint8_t>((parms.flags & vxi11::kFlagEnd) != 0 ? 1 : 0);
            appendBytes(parms.data.data(), parms.data.size());
            if (!succeeded(request(link, MessageType::Write)))
                return done(errorResult(call.procedure, Device_ErrorCode::ioError));
            return done(vxi11::encode(vxi11::Device_WriteResp{
                Device_ErrorCode::noError, static_cast<std::uint32_t>(parms.data.size())}));
        }
        case CoreProcedure::device_read:
            return attemptRead(link, call, std::get<vxi11::Device_ReadParms>(call.arguments), now);
        case CoreProcedure::device_readstb: {
            if (const Gate admitted = gate(link, call, generic().flags, generic().lock_timeout, now);
                admitted != Gate::open)
                return notAdmitted(call, admitted, now);
            startRequest(link);
            const Outcome outcome = request(link, MessageType::StatusByte);
            PayloadReader reader = readerOf(outcome);
            // The status is read before the success check; reader.ok() catches a payload too short
            // to hold it.
            const auto status = reader.get<std::uint8_t>();
            if (!succeeded(outcome) || !reader.ok())
                return done(errorResult(call.procedure, Device_ErrorCode::ioError));
            return done(vxi11::encode(vxi11::Device_ReadStbResp{Device_ErrorCode::noError, status}));
        }
        case CoreProcedure::device_trigger:
        case CoreProcedure::device_clear:
        case CoreProcedure::device_remote:
        case CoreProcedure::device_local: {
            if (const Gate admitted = gate(link, call, generic().flags, generic().lock_timeout, now);
                admitted != Gate::open)
                return notAdmitted(call, admitted, now);
            if (call.procedure == CoreProcedure::device_trigger) {
                // Trigger goes straight to the module's instrument, without a request to the
                // service.
                instrumentOf(link).trigger();
            } else if (call.procedure == CoreProcedure::device_clear) {
                startRequest(link);
                if (!succeeded(request(link, MessageType::DeviceClear)))
                    return done(errorResult(call.procedure, Device_ErrorCode::ioError));
            }
            // Remote and local: a VXI module has no front panel to lock out; they are taken.
            return done(vxi11::encode(vxi11::Device_Error{}));
        }
        case CoreProcedure::device_lock:
            return attemptLock(link, call, std::get<vxi11::Device_LockParms>(call.arguments), now);
        case CoreProcedure::device_unlock: {
            startRequest(link);
            // Unlock passes no gate; the service reports NotLocked when this link holds no lock,
            // which is answered noLockHeldByThisLink.
            const Outcome outcome = request(link, MessageType::Unlock);
            PayloadReader reader = readerOf(outcome);
            const auto unlocked = static_cast<LockOutcome>(reader.get<std::uint8_t>());
            if (!succeeded(outcome) || !reader.ok())
                return done(errorResult(call.procedure, Device_ErrorCode::ioError));
            return done(vxi11::encode(vxi11::Device_Error{unlocked == LockOutcome::NotLocked
                                                              ? Device_ErrorCode::noLockHeldByThisLink
                                                              : Device_ErrorCode::noError}));
        }
        case CoreProcedure::device_enable_srq: {
            const auto& parms = std::get<vxi11::Device_EnableSrqParms>(call.arguments);
            // Disabling SRQ also drops the stored handle.
            link.srqEnabled = parms.enable;
            link.srqHandle = parms.enable ? parms.handle : std::vector<std::uint8_t>();
            // A request already standing when service requests are enabled is told too.
            link.serviceRequestSeen = false;
            return done(vxi11::encode(vxi11::Device_Error{}));
        }
        case CoreProcedure::device_docmd:
            return attemptDocmd(link, call, std::get<vxi11::Device_DocmdParms>(call.arguments), now);
        default: {  // destroy_link, the only other procedure a link's calls hold
            Attempt ended = done(vxi11::encode(vxi11::Device_Error{}));
            ended.endsLink = true;
            return ended;
        }
    }
}

Vxi11Device::Attempt Vxi11Device::attemptCreateLink(Link& link, Call& call, Clock::time_point now) {
    const auto& parms = std::get<vxi11::Create_LinkParms>(call.arguments);
    Attempt answer;
    // The link already exists at this point; the answer gives its id, abortPort_ and kMaxRecvSize.
    const vxi11::Create_LinkResp created{Device_ErrorCode::noError, link.id, abortPort_, kMaxRecvSize};
    // Without lockDevice, or with the lock taken at once, the link is made.
    if (!parms.lockDevice || tryLock(link) == LockOutcome::Done) {
        answer.result = vxi11::encode(created);
        return answer;
    }
    // Locking at open waits up to lock_timeout; a link that cannot lock is not made.
    if (!call.lockDeadline) call.lockDeadline = now + milliseconds(parms.lock_timeout);
    // The deadline is fixed on the first try, so later tries keep the original lock_timeout.
    if (now < *call.lockDeadline) return waitForLock(call, now);
    answer.result = errorResult(CoreProcedure::create_link, Device_ErrorCode::deviceLockedByAnotherLink);
    // endsLink removes the link that createLink made, so a refused create_link leaves neither link
    // nor program behind.
    answer.endsLink = true;
    return answer;
}

Vxi11Device::Attempt Vxi11Device::attemptRead(Link& link, Call& call, const vxi11::Device_ReadParms& parms,
                                              Clock::time_point now) {
    Attempt answer;
    if (const Gate admitted = gate(link, call, parms.flags, parms.lock_timeout, now); admitted != Gate::open)
        return notAdmitted(call, admitted, now);
    // A request of 0 bytes is answered at once with the requestCount reason and no data, without
    // asking the module.
    if (parms.requestSize == 0) {
        answer.result =
            vxi11::encode(vxi11::Device_ReadResp{Device_ErrorCode::noError, vxi11::kReasonRequestCount, {}});
        return answer;
    }
    // A reply is the link's own: with none waiting the read waits as on a real module, up to its
    // io_timeout; the reply of a message still to come is kept for the next read.
    if (!service_.replyWaiting(link.program, link.module)) {
        // Set on the first try only: io_timeout 1000 at time t gives t+1s for every later try.
        if (!call.ioDeadline) call.ioDeadline = now + milliseconds(parms.io_timeout);
        if (now < *call.ioDeadline) {
            // Retried only at the deadline, after which the Read goes to the module whether or not
            // a reply has come.
            answer.retryAt = *call.ioDeadline;
            return answer;
        }
    }
    const bool stopAtTermChar = (parms.flags & vxi11::kFlagTermCharSet) != 0;
    startRequest(link);
    // At most kMaxRecvSize bytes are asked for, whatever the client's requestSize; the term char
    // is sent only when the client set its flag.
    append<std::uint32_t>(std::min(parms.requestSize, kMaxRecvSize));
    if (stopAtTermChar) append<char>(parms.termChar);
    const Outcome outcome = request(link, MessageType::Read);
    PayloadReader reader = readerOf(outcome);
    // Both flag bytes are read before the success check; a failed or short outcome is caught below
    // by succeeded and reader.ok().
    const bool end = reader.get<std::uint8_t>() != 0;
    reader.get<std::uint8_t>();  // whether more is pending: the client reads until END
    const std::string_view data = reader.rest();
    if (!succeeded(outcome) || !reader.ok()) {
        answer.result = errorResult(CoreProcedure::device_read, Device_ErrorCode::ioError);
        return answer;
    }
    if (data.empty()) {
        // Nothing came in time: the module has noted a read it could not answer.
        answer.result = vxi11::encode(vxi11::Device_ReadResp{Device_ErrorCode::ioTimeout, 0, {}});
        return answer;
    }
    // Reasons combine: 4 bytes read for requestSize 4, ending in the term char with its flag set
    // and END, give END, termChar and requestCount together.
    std::uint32_t reason = 0;
    if (end) reason |= vxi11::kReasonEnd;
    if (stopAtTermChar && data.back() == parms.termChar) reason |= vxi11::kReasonTermChar;
    if (data.size() == parms.requestSize) reason |= vxi11::kReasonRequestCount;
    vxi11::Device_ReadResp result{Device_ErrorCode::noError, reason, {}};
    result.data.assign(data.begin(), data.end());
    answer.result = vxi11::encode(result);
    return answer;
}

// device_lock passes no gate: it asks for the lock itself and waits only with the wait-lock flag
// and a nonzero lock_timeout; otherwise a held lock is answered deviceLockedByAnotherLink at once.
Vxi11Device::Attempt Vxi11Device::attemptLock(Link& link, Call& call, const vxi11::Device_LockParms& parms,
                                              Clock::time_point now) {
    Attempt answer;
    if (tryLock(link) == LockOutcome::Done) {
        answer.result = vxi11::encode(vxi11::Device_Error{});
        return answer;
    }
    if ((parms.flags & vxi11::kFlagWaitLock) != 0 && parms.lock_timeout != 0) {
        if (!call.lockDeadline) call.lockDeadline = now + milliseconds(parms.lock_timeout);
        if (now < *call.lockDeadline) return waitForLock(call, now);
    }
    answer.result = vxi11::encode(vxi11::Device_Error{Device_ErrorCode::deviceLockedByAnotherLink});
    return answer;
}

Vxi11Device::Attempt Vxi11Device::attemptDocmd(Link& link, Call& call, const vxi11::Device_DocmdParms& parms,
                                               Clock::time_point now) {
    Attempt answer;
    const auto reply = [&](Device_ErrorCode error, std::vector<std::uint8_t> data) {
        answer.result = vxi11::encode(vxi11::Device_DocmdResp{error, std::move(data)});
        return answer;
    };
    const bool bigEndian = parms.network_order;
    const auto command = static_cast<vxi11::ChassisCommand>(parms.cmd);
    // The first switch sorts the commands: the register commands go on to the gate, listModules is
    // answered without it, and any other command is operationNotSupported.
    switch (command) {
        case vxi11::ChassisCommand::readWord:
        case vxi11::ChassisCommand::writeWord:
        case vxi11::ChassisCommand::moveIn:
        case vxi11::ChassisCommand::moveOut:
            break;
        case vxi11::ChassisCommand::listModules: {
            std::vector<vxi11::ChassisModule> modules;
            // Each module is listed with interface, logical address, slot, manufacturer id and
            // model code, encoded in the byte order the client asked for.
            for (const MountedModule& mounted : mainframe_->modules()) {
                modules.push_back({mounted.config.interfaceNumber, mounted.config.logicalAddress,
                                   mounted.config.slot, mounted.manufacturerId, mounted.modelCode});
            }
            return reply(Device_ErrorCode::noError, vxi11::encodeModuleList(modules, bigEndian));
        }
        default:
            return reply(Device_ErrorCode::operationNotSupported, {});
    }
    // Oversized input is refused before the gate, so a call that can never succeed does not wait
    // for a lock.
    if (parms.data_in.size() > kMaxRecvSize) return reply(Device_ErrorCode::parameterError, {});
    if (const Gate admitted = gate(link, call, parms.flags, parms.lock_timeout, now); admitted != Gate::open)
        return notAdmitted(call, admitted, now);
    Instrument& instrument = instrumentOf(link);
    switch (command) {
        case vxi11::ChassisCommand::readWord: {
            const auto address = vxi11::decodeWordAddress(parms.data_in, bigEndian);
            if (!address || !withinRegisters(address->offset, 1, false))
                return reply(Device_ErrorCode::parameterError, {});
            // withinRegisters has checked that the offset is at most 0xFFFF, so the cast keeps it
            // whole.
            const std::uint16_t word = instrument.readRegister(static_cast<std::uint16_t>(address->offset));
            return reply(Device_ErrorCode::noError, vxi11::encodeWords({&word, 1}, bigEndian));
        }
        case vxi11::ChassisCommand::writeWord: {
            const auto write = vxi11::decodeWordWrite(parms.data_in, bigEndian);
            if (!write || !withinRegisters(write->offset, 1, false))
                return reply(Device_ErrorCode::parameterError, {});
            instrument.writeRegister(static_cast<std::uint16_t>(write->offset), write->word);
            return reply(Device_ErrorCode::noError, {});
        }
        case vxi11::ChassisCommand::moveIn: {
            const auto read = vxi11::decodeBlockRead(parms.data_in, bigEndian);
            // count is limited to kMaxRecvSize/2 because each word takes two bytes of the reply.
            if (!read || read->count > kMaxRecvSize / 2 ||
                !withinRegisters(read->offset, read->count, read->increment))
                return reply(Device_ErrorCode::parameterError, {});
            std::vector<std::uint16_t> words(read->count);
            for (std::size_t i = 0; i < words.size(); ++i) {
                // Without increment every word is read from the same offset.
                const std::uint32_t offset = read->increment ? read->offset + 2 * i : read->offset;
                words[i] = instrument.readRegister(static_cast<std::uint16_t>(offset));
            }
            return reply(Device_ErrorCode::noError, vxi11::encodeWords(words, bigEndian));
        }
        default:
            // moveOut is the only command that reaches this branch.
            return attemptBlockWrite(link, call, parms, now);
    }
}

// Decodes the block once, on the first try, and keeps it and an io_timeout deadline in the call.
// Each try writes as many words as the instrument takes, and the call is answered once all of them
// are in or the deadline has passed, with the count taken.
Vxi11Device::Attempt Vxi11Device::attemptBlockWrite(Link& link, Call& call,
                                                    const vxi11::Device_DocmdParms& parms,
                                                    Clock::time_point now) {
    Attempt answer;
    const bool bigEndian = parms.network_order;
    if (!call.block) {
        auto block = vxi11::decodeBlockWrite(parms.data_in, bigEndian);
        if (!block || !withinRegisters(block->offset, block->words.size(), block->increment)) {
            answer.result = vxi11::encode(vxi11::Device_DocmdResp{Device_ErrorCode::parameterError, {}});
            return answer;
        }
        call.block = std::move(*block);
        call.ioDeadline = now + milliseconds(parms.io_timeout);
    }
    const vxi11::BlockWrite& block = *call.block;
    Instrument& instrument = instrumentOf(link);
    const auto offsetAt = [&](std::size_t word) {
        return static_cast<std::uint16_t>(block.increment ? block.offset + 2 * word : block.offset);
    };
    // writeRegisterBlock may take fewer words than offered; min guards against a count above what
    // is left, and 0 taken ends this try.
    while (call.wordsTaken < block.words.size()) {
        const std::size_t left = block.words.size() - call.wordsTaken;
        const std::size_t taken = std::min(
            instrument.writeRegisterBlock(offsetAt(call.wordsTaken), block.words.data() + call.wordsTaken,
                                          left, block.increment),
            left);
        if (taken == 0) break;
        call.wordsTaken += taken;
    }
    const auto taken = static_cast<std::uint32_t>(call.wordsTaken);
    // At the deadline the partial count is answered with ioTimeout: 60 of 100 words gives
    // ioTimeout with the count 60.
    if (call.wordsTaken == block.words.size() || now >= *call.ioDeadline) {
        const Device_ErrorCode error =
            call.wordsTaken == block.words.size() ? Device_ErrorCode::noError : Device_ErrorCode::ioTimeout;
        answer.result = vxi11::encode(vxi11::Device_DocmdResp{error, vxi11::encodeCount(taken, bigEndian)});
        return answer;
    }
    // A full FIFO: look again when it has made room, in small steps so it is kept filled.
    const auto room =
        instrument.timeUntilRoom(offsetAt(call.wordsTaken), block.words.size() - call.wordsTaken);
    // The instrument's estimate is clamped to 100 µs .. 1 ms, and with no estimate 1 ms is used: 5
    // ms becomes 1 ms and 20 µs becomes 100 µs.
    const auto pause = std::clamp<Clock::duration>(
        room ? std::chrono::duration_cast<Clock::duration>(*room) : Clock::duration(kLongestRoomWait),
        kShortestRoomWait, kLongestRoomWait);
    // Never later than the io deadline, so the ioTimeout answer is not delayed.
    answer.retryAt = std::min(*call.ioDeadline, now + pause);
    return answer;
}

Vxi11Device::Gate Vxi11Device::gate(const Link& link, Call& call, std::uint32_t flags,
                                    std::uint32_t lockTimeout, Clock::time_point now) const {
    // waitsForLock is cleared once admitted, so advance stops retrying the call on every turn.
    if (service_.admits(link.program, link.module)) {
        call.waitsForLock = false;
        return Gate::open;
    }
    // Without the wait-lock flag, or with lock_timeout 0, a call that is not admitted fails at
    // once.
    if ((flags & vxi11::kFlagWaitLock) == 0 || lockTimeout == 0) return Gate::locked;
    if (!call.lockDeadline) call.lockDeadline = now + milliseconds(lockTimeout);
    // The deadline is fixed on the first try, so later tries compare against the same instant.
    return now < *call.lockDeadline ? Gate::wait : Gate::locked;
}

Vxi11Device::Attempt Vxi11Device::notAdmitted(Call& call, Gate gate, Clock::time_point now) const {
    if (gate == Gate::wait) return waitForLock(call, now);
    Attempt answer;
    answer.result = errorResult(call.procedure, Device_ErrorCode::deviceLockedByAnotherLink);
    return answer;
}

Vxi11Device::Attempt Vxi11Device::waitForLock(Call& call, Clock::time_point now) const {
    // Tried again every turn of the loop, and at least this often: the lock may go on a turn that
    // does not come back here.
    call.waitsForLock = true;
    Attempt answer;
    // Due again at the lock deadline or after kLockRecheck, whichever comes first.
    answer.retryAt = std::min(*call.lockDeadline, now + kLockRecheck);
    return answer;
}

// Asks the service for an exclusive lock with no access key; a failed or short answer counts as
// Busy.
LockOutcome Vxi11Device::tryLock(const Link& link) {
    startRequest(link);
    append(static_cast<std::uint8_t>(LockType::Exclusive));
    append<std::uint16_t>(0);  // no access key: the text's length
    const Outcome outcome = request(link, MessageType::Lock);
    PayloadReader reader = readerOf(outcome);
    const auto locked = static_cast<LockOutcome>(reader.get<std::uint8_t>());
    if (!succeeded(outcome) || !reader.ok()) return LockOutcome::Busy;
    if (locked == LockOutcome::NestedExclusive) {
        // VXI-11 locks do not nest: a link that holds the lock keeps holding it once.
        startRequest(link);
        // The nested level just taken is given back, and its outcome is not checked.
        request(link, MessageType::Unlock);
        return LockOutcome::Done;
    }
    return locked;
}

// Each request rebuilds the shared request_ buffer, so one request must be sent before the next is
// started, as in tryLock's lock and then unlock.
void Vxi11Device::startRequest(const Link& link) {
    request_.clear();
    append(static_cast<std::uint16_t>(link.module));
    // No wait in the service: a call waits here, by its gate, so that it can be aborted.
    append<std::uint32_t>(0);
}

void Vxi11Device::appendBytes(const void* bytes, std::size_t size) {
    const auto* first = static_cast<const char*>(bytes);
    request_.insert(request_.end(), first, first + size);
}

ChassisService::Outcome Vxi11Device::request(const Link& link, MessageType type) {
    return service_.handle(link.program, type, {request_.data(), request_.size()}, false);
}

// .at throws for an index outside the mainframe; inside attempt, runCalls answers that with
// ioError.
Instrument& Vxi11Device::instrumentOf(const Link& link) const {
    return *mainframe_->modules().at(link.module).instrument;
}

// Prefixes the result with an accepted RPC reply header for the call's xid, reserving room for
// both in one go.
void Vxi11Device::finish(const Call& call, std::vector<std::uint8_t> result) {
    vxi11::XdrWriter message;
    message.reserve(vxi11::kTypicalMessageSize + result.size());
    encodeTo(message, vxi11::acceptedReply(call.xid));
    message.putRaw(result);
    replies_.reply(call.connection, message.take());
}

void Vxi11Device::endLink(std::int32_t id, bool answerCalls) {
    const auto found = links_.find(id);
    if (found == links_.end()) return;
    // The link is moved out and erased before its calls are answered, so no reply is sent while it
    // is still in links_.
    Link link = std::move(found->second);
    links_.erase(found);
    service_.removeProgram(link.program);
    if (!answerCalls) return;
    for (const Call& call : link.calls)
        finish(call, errorResult(call.procedure, Device_ErrorCode::invalidLinkIdentifier));
}

// Sends a service request only when a module turns to requesting, for each link with SRQ enabled:
// serviceRequestSeen holds the last state seen, so a standing request is told once, and again only
// after it has cleared.
void Vxi11Device::checkServiceRequests() {
    std::map<std::size_t, bool> requesting;  // looked at once per module
    for (auto& [id, link] : links_) {
        if (!link.srqEnabled) continue;
        auto found = requesting.find(link.module);
        if (found == requesting.end())
            found = requesting.emplace(link.module, instrumentOf(link).requestsService()).first;
        if (found->second && !link.serviceRequestSeen)
            replies_.serviceRequest(link.connection, link.srqHandle);
        link.serviceRequestSeen = found->second;
    }
}

}  // namespace kqsim
