/*
 * Drives a VXI-11 network instrument through RPC calls on a core connection. The constructor
 * resolves the host, asks each address's portmapper for the core program's port, and connects to
 * the first address that answers. It then creates a link to the named device and keeps the link
 * id, abort port and maxRecvSize for every later call. Each core call tells the device the time
 * left as its io and lock timeouts, while the connection itself waits kReplyGrace longer, so the
 * device's own timeout reply can still arrive. Register access goes through device_docmd with
 * chassis commands and payloads in network byte order, and messages travel as device_write and
 * device_read pieces sized to the server's limits. Lock nesting is counted locally, abort uses a
 * separate connection opened on first use, and service requests need an interrupt channel that is
 * created once.
 */
#include "tcpip_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "kqsim/chassis_link.h"
#include "kqsim/module_lock.h"
#include "visa_error.h"
#include "vxi11/device_messages.h"
#include "vxi11/portmapper.h"
#include "vxi11/programs.h"

namespace kqvisa {

namespace {

using vxi11::CoreProcedure;
using vxi11::Device_ErrorCode;

// When set, this environment variable replaces the standard portmapper port; portmapperPort reads
// it on every lookup.
constexpr const char* kPortmapperPortVariable = "KQ7120_VISA_PORTMAPPER_PORT";
// How much longer than a call's own io_timeout the reply may take to arrive: the device answers at
// its timeout, and the answer still has to travel.
constexpr auto kReplyGrace = std::chrono::seconds(1);
// How long closing a session waits for the device to confirm the link's end.
constexpr auto kCloseWait = std::chrono::milliseconds(500);
// The most one device_read asks for; a longer read takes several.
constexpr std::uint32_t kMaxReadRequest = 1u << 20;
// Register words travel in the network byte order.
constexpr bool kNetworkOrder = true;
// A bit in the status byte; replyPending tests only this bit and ignores the rest of the byte.
constexpr std::uint8_t kMessageAvailable = 0x10;

// The io_timeout and lock_timeout of a call bounded by `deadline`.
std::uint32_t wireTimeout(const kqsim::Deadline& deadline) {
    // With no deadline the device is sent the all-ones value; otherwise it gets the milliseconds
    // still left at this moment.
    constexpr std::uint32_t kNoLimit = 0xFFFFFFFF;
    return kqsim::millisecondsLeft(deadline).value_or(kNoLimit);
}

// An unbounded deadline stays unbounded. A deadline 3 s away has the device told 3000 ms, while
// the connection waits 4 s for the reply.
kqsim::Deadline replyDeadline(const kqsim::Deadline& deadline) {
    if (!deadline) return std::nullopt;
    return *deadline + kReplyGrace;
}

// The statuses of the device's error codes; lock refusals become ModuleLocked.
void throwOnError(Device_ErrorCode error) {
    // Every code not listed, unknown ones included, becomes VI_ERROR_IO. Lock refusals throw
    // kqsim::ModuleLocked and device timeouts throw kqsim::ChassisTimeout rather than VisaError.
    switch (error) {
        case Device_ErrorCode::noError:
            return;
        case Device_ErrorCode::deviceLockedByAnotherLink:
            throw kqsim::ModuleLocked("the instrument is locked by another link");
        case Device_ErrorCode::ioTimeout:
            throw kqsim::ChassisTimeout("the instrument did not answer in time");
        case Device_ErrorCode::abort:
            throw VisaError(VI_ERROR_ABORT, "the call was aborted");
        case Device_ErrorCode::operationNotSupported:
            throw VisaError(VI_ERROR_NSUP_OPER, "the instrument does not support this operation");
        case Device_ErrorCode::invalidLinkIdentifier:
            throw kqsim::ChassisConnectionLost("the instrument no longer knows this link");
        case Device_ErrorCode::deviceNotAccessible:
            throw VisaError(VI_ERROR_RSRC_NFOUND, "the instrument has no such device");
        case Device_ErrorCode::outOfResources:
            throw VisaError(VI_ERROR_RSRC_BUSY, "the instrument takes no more links");
        default:
            throw VisaError(VI_ERROR_IO, "the instrument reported an error");
    }
}

// Unset or empty means the standard port. Any text that is not wholly a decimal from 1 to 65535,
// such as "111x", "-1", " 111" or "70000", throws VI_ERROR_RSRC_NFOUND, because from_chars accepts
// no sign or leading space for an unsigned value.
std::uint16_t portmapperPort() {
    const char* text = std::getenv(kPortmapperPortVariable);
    if (text == nullptr || *text == '\0') return vxi11::kPortmapperPort;
    unsigned value = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc{} || stop != end || value == 0 || value > 0xFFFF)
        throw VisaError(VI_ERROR_RSRC_NFOUND, "KQ7120_VISA_PORTMAPPER_PORT names no port");
    return static_cast<std::uint16_t>(value);
}

}  // namespace

// Opens a short-lived portmapper connection that closes when this function returns. The mapping
// asks for the core program over TCP, with port 0 in the request. A reply of 0 means the program
// is not registered, and that, like any reply above 65535, throws VI_ERROR_RSRC_NFOUND.
std::uint16_t lookUpCorePort(const HostAddress& host, const kqsim::Deadline& deadline) {
    RpcConnection portmapper(host.withPort(portmapperPort()), deadline);
    const vxi11::Mapping wanted{vxi11::kDeviceCoreProgram, vxi11::kDeviceVersion, vxi11::kProtocolTcp, 0};
    const auto port = portmapper.call<vxi11::PortmapperPort>(
        vxi11::kPortmapperProgram, vxi11::kPortmapperVersion,
        static_cast<std::uint32_t>(vxi11::PortmapperProcedure::getport), wanted, deadline);
    if (port.port == 0 || port.port > 0xFFFF)
        throw VisaError(VI_ERROR_RSRC_NFOUND, "the host serves no VXI-11 instrument");
    return static_cast<std::uint16_t>(port.port);
}

TcpipLink::TcpipLink(const TcpipName& name, const kqsim::Deadline& deadline) {
    const std::vector<HostAddress> addresses = resolveHost(name.host, deadline);
    if (addresses.empty()) throw VisaError(VI_ERROR_RSRC_NFOUND, "unknown host");
    // The first address of the host that answers; the last failure when none does.
    for (std::size_t index = 0; index < addresses.size() && !core_; ++index) {
        try {
            const std::uint16_t corePort = lookUpCorePort(addresses[index], deadline);
            core_ = std::make_unique<RpcConnection>(addresses[index].withPort(corePort), deadline);
            host_ = addresses[index];
        } catch (const VisaError&) {
            if (index + 1 == addresses.size()) throw;
        }
    }
    vxi11::Create_LinkParms parms;
    // The process id serves as the client id of the link.
    parms.clientId = static_cast<std::int32_t>(::getpid());
    parms.device = name.device;
    const auto created = coreCall<vxi11::Create_LinkResp>(CoreProcedure::create_link, parms, deadline);
    throwOnError(created.error);
    lid_ = created.lid;
    abortPort_ = created.abortPort;
    // A server that reports 0 is treated as accepting 1 byte, so writeMessage always moves forward
    // and the block sizes below are never 0.
    maxRecvSize_ = std::max<std::uint32_t>(created.maxRecvSize, 1);
}

// Uses its own short deadline instead of a session timeout, destroys the interrupt channel before
// the link, and swallows every failure, because a destructor must not throw.
TcpipLink::~TcpipLink() {
    const kqsim::Deadline deadline = std::chrono::steady_clock::now() + kCloseWait;
    try {
        if (interrupts_)
            core_->call<vxi11::Device_Error>(vxi11::kDeviceCoreProgram, vxi11::kDeviceVersion,
                                             static_cast<std::uint32_t>(CoreProcedure::destroy_intr_chan),
                                             vxi11::Void{}, deadline);
        core_->call<vxi11::Device_Error>(vxi11::kDeviceCoreProgram, vxi11::kDeviceVersion,
                                         static_cast<std::uint32_t>(CoreProcedure::destroy_link),
                                         vxi11::Device_Link{lid_}, deadline);
    } catch (...) {
        // The device ends the link with the connection anyway.
    }
}

// Every core procedure passes through here, so every reply gets the kReplyGrace allowance on top
// of `deadline`.
template <class Result, class Arguments>
Result TcpipLink::coreCall(CoreProcedure procedure, const Arguments& arguments,
                           const kqsim::Deadline& deadline) {
    return core_->call<Result>(vxi11::kDeviceCoreProgram, vxi11::kDeviceVersion,
                               static_cast<std::uint32_t>(procedure), arguments, replyDeadline(deadline));
}

// Reads the address bytes by the stored family. The buffer starts zeroed, so a failed inet_ntop
// returns an empty string.
std::string TcpipLink::hostAddressText() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (host_.family() == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&host_.storage)->sin6_addr, text,
                    sizeof text);
    else
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&host_.storage)->sin_addr, text,
                    sizeof text);
    return text;
}

// Waits for the lock and uses the same timeout for io and lock. datasize declares the word size;
// the command's payload is in `data`.
vxi11::Device_DocmdResp TcpipLink::docmd(vxi11::ChassisCommand command, std::vector<std::uint8_t> data,
                                         const kqsim::Deadline& deadline) {
    vxi11::Device_DocmdParms parms;
    parms.lid = lid_;
    parms.flags = vxi11::kFlagWaitLock;
    parms.io_timeout = wireTimeout(deadline);
    parms.lock_timeout = parms.io_timeout;
    parms.cmd = static_cast<std::int32_t>(command);
    parms.network_order = kNetworkOrder;
    parms.datasize = sizeof(std::uint16_t);
    parms.data_in = std::move(data);
    return coreCall<vxi11::Device_DocmdResp>(CoreProcedure::device_docmd, parms, deadline);
}

// Gives nullopt when the device answers with an error code or does not support the command, so a
// caller can go without a module list. Other failures are thrown, and a list that does not decode
// comes back as decodeModuleList's own nullopt.
std::optional<std::vector<vxi11::ChassisModule>> TcpipLink::listModules(const kqsim::Deadline& deadline) {
    try {
        const auto reply = docmd(vxi11::ChassisCommand::listModules, {}, deadline);
        if (reply.error != Device_ErrorCode::noError) return std::nullopt;
        return vxi11::decodeModuleList(reply.data_out, kNetworkOrder);
    } catch (const VisaError& error) {
        if (error.status() == VI_ERROR_NSUP_OPER) return std::nullopt;
        throw;
    }
}

// The do-while sends one write even for empty `bytes`, so an empty message can still carry END.
// Pieces never exceed maxRecvSize_, and END goes only on the piece that holds the rest. With 10
// bytes and a limit of 4, writes of 4, 4 and 2 bytes follow, and only the third carries END. Bytes
// the device did not take are sent again in the next piece.
void TcpipLink::writeMessage(std::string_view bytes, bool end, const kqsim::Deadline& deadline) {
    do {
        const std::size_t piece = std::min<std::size_t>(bytes.size(), maxRecvSize_);
        const bool last = piece == bytes.size();
        vxi11::Device_WriteParms parms;
        parms.lid = lid_;
        parms.io_timeout = wireTimeout(deadline);
        parms.lock_timeout = parms.io_timeout;
        parms.flags = vxi11::kFlagWaitLock | (last && end ? vxi11::kFlagEnd : 0u);
        parms.data.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(piece));
        const auto written = coreCall<vxi11::Device_WriteResp>(CoreProcedure::device_write, parms, deadline);
        throwOnError(written.error);
        // A device that takes nothing would make this loop spin forever, so that case ends in
        // VI_ERROR_IO instead.
        if (written.size == 0 && piece > 0) throw VisaError(VI_ERROR_IO, "the instrument took no data");
        bytes.remove_prefix(std::min<std::size_t>(written.size, piece));
    } while (!bytes.empty());
}

// Makes one device_read, capped at `max` and at kMaxReadRequest; a caller that needs more data
// calls again.
TcpipReadResult TcpipLink::read(char* into, std::size_t max, std::optional<char> termChar,
                                const kqsim::Deadline& deadline) {
    vxi11::Device_ReadParms parms;
    parms.lid = lid_;
    parms.requestSize = static_cast<std::uint32_t>(std::min<std::size_t>(max, kMaxReadRequest));
    parms.io_timeout = wireTimeout(deadline);
    parms.lock_timeout = parms.io_timeout;
    parms.flags = vxi11::kFlagWaitLock | (termChar ? vxi11::kFlagTermCharSet : 0u);
    // The byte is sent even when no termination character was given, but the device ignores it
    // because kFlagTermCharSet is clear.
    parms.termChar = termChar.value_or('\0');
    const auto reply = coreCall<vxi11::Device_ReadResp>(CoreProcedure::device_read, parms, deadline);
    throwOnError(reply.error);
    // A device that sends more than was asked for is cut to the request.
    const std::size_t count = std::min<std::size_t>(reply.data.size(), parms.requestSize);
    if (count > 0) std::memcpy(into, reply.data.data(), count);
    // When the device sent more than was asked for, the extra bytes are dropped. END and the
    // termination character are then not reported, because they would describe bytes the caller
    // never receives.
    const bool complete = count == reply.data.size();
    return {count, complete && (reply.reason & vxi11::kReasonEnd) != 0,
            complete && termChar && (reply.reason & vxi11::kReasonTermChar) != 0};
}

bool TcpipLink::replyPending(const kqsim::Deadline& deadline) {
    return (statusByte(deadline) & kMessageAvailable) != 0;
}

// Passes `stopAfter` on as the termination character, and returns only the count and END.
kqsim::ReplyChunk TcpipLink::readReply(char* into, std::size_t max, std::optional<char> stopAfter,
                                       const kqsim::Deadline& deadline) {
    const TcpipReadResult result = read(into, max, stopAfter, deadline);
    return {result.count, result.end};
}

void TcpipLink::deviceClear(const kqsim::Deadline& deadline) {
    // The generic parameters carry the link, the wait-for-lock flag, and the same timeout for lock
    // and io.
    const vxi11::Device_GenericParms parms{lid_, vxi11::kFlagWaitLock, wireTimeout(deadline),
                                           wireTimeout(deadline)};
    throwOnError(coreCall<vxi11::Device_Error>(CoreProcedure::device_clear, parms, deadline).error);
}

void TcpipLink::trigger(const kqsim::Deadline& deadline) {
    const vxi11::Device_GenericParms parms{lid_, vxi11::kFlagWaitLock, wireTimeout(deadline),
                                           wireTimeout(deadline)};
    throwOnError(coreCall<vxi11::Device_Error>(CoreProcedure::device_trigger, parms, deadline).error);
}

std::uint8_t TcpipLink::statusByte(const kqsim::Deadline& deadline) {
    const vxi11::Device_GenericParms parms{lid_, vxi11::kFlagWaitLock, wireTimeout(deadline),
                                           wireTimeout(deadline)};
    const auto reply = coreCall<vxi11::Device_ReadStbResp>(CoreProcedure::device_readstb, parms, deadline);
    throwOnError(reply.error);
    return reply.stb;
}

// Reads one word; the reply must decode to exactly one word, and anything else is VI_ERROR_IO.
std::uint16_t TcpipLink::readRegister(std::uint16_t offset, const kqsim::Deadline& deadline) {
    const auto reply =
        docmd(vxi11::ChassisCommand::readWord, vxi11::encodeWordAddress({offset}, kNetworkOrder), deadline);
    throwOnError(reply.error);
    const auto words = vxi11::decodeWords(reply.data_out, kNetworkOrder);
    if (!words || words->size() != 1) throw VisaError(VI_ERROR_IO, "the register reply does not decode");
    return words->front();
}

void TcpipLink::writeRegister(std::uint16_t offset, std::uint16_t value, const kqsim::Deadline& deadline) {
    const auto reply = docmd(vxi11::ChassisCommand::writeWord,
                             vxi11::encodeWordWrite({offset, value}, kNetworkOrder), deadline);
    throwOnError(reply.error);
}

std::size_t TcpipLink::writeRegisterBlock(std::uint16_t offset, const std::uint16_t* words, std::size_t count,
                                          bool increment, const kqsim::Deadline& deadline) {
    // Words per call are what fits in maxRecvSize_ after the block-write header, but at least 1. A
    // limit no larger than the header makes the numerator 0, and the max lifts the result to 1.
    const std::size_t wordsPerCall = std::max<std::size_t>(
        (maxRecvSize_ - std::min<std::size_t>(maxRecvSize_, vxi11::kBlockWriteHeaderSize)) /
            sizeof(std::uint16_t),
        1);
    std::size_t moved = 0;
    while (moved < count) {
        const std::size_t piece = std::min(count - moved, wordsPerCall);
        vxi11::BlockWrite block;
        // With increment, each piece starts 2 bytes further on for every word already moved.
        // Without it, every piece targets the same register.
        block.offset =
            increment ? offset + static_cast<std::uint32_t>(moved * sizeof(std::uint16_t)) : offset;
        block.increment = increment;
        block.words.assign(words + moved, words + moved + piece);
        const auto reply =
            docmd(vxi11::ChassisCommand::moveOut, vxi11::encodeBlockWrite(block, kNetworkOrder), deadline);
        const auto taken = vxi11::decodeCount(reply.data_out, kNetworkOrder);
        // A full FIFO that stayed full until the timeout: the words it took count, the caller waits on.
        if (reply.error == Device_ErrorCode::ioTimeout && taken)
            return moved + std::min<std::size_t>(*taken, piece);
        // Checked after the timeout case, so a partial move with a readable count is returned
        // instead of thrown.
        throwOnError(reply.error);
        if (!taken) throw VisaError(VI_ERROR_IO, "the block move reply does not decode");
        moved += std::min<std::size_t>(*taken, piece);
        // The device took fewer words than offered, so this returns the partial count and leaves
        // the caller to retry.
        if (*taken < piece) break;
    }
    return moved;
}

void TcpipLink::readRegisterBlock(std::uint16_t offset, std::uint16_t* into, std::size_t count,
                                  bool increment, const kqsim::Deadline& deadline) {
    // Each reply within the server's maxRecvSize, and at most 512 KiB held at once.
    constexpr std::size_t kMostWordsPerCall = 256 * 1024;
    // For example, a maxRecvSize_ of 1 gives 1 word per call, and a limit of 8 MiB is held to
    // 262144 words.
    const std::size_t wordsPerCall =
        std::clamp<std::size_t>(maxRecvSize_ / sizeof(std::uint16_t), 1, kMostWordsPerCall);
    std::size_t moved = 0;
    while (moved < count) {
        const std::size_t piece = std::min(count - moved, wordsPerCall);
        vxi11::BlockRead block;
        block.offset =
            increment ? offset + static_cast<std::uint32_t>(moved * sizeof(std::uint16_t)) : offset;
        block.count = static_cast<std::uint32_t>(piece);
        block.increment = increment;
        const auto reply =
            docmd(vxi11::ChassisCommand::moveIn, vxi11::encodeBlockRead(block, kNetworkOrder), deadline);
        throwOnError(reply.error);
        const auto words = vxi11::decodeWords(reply.data_out, kNetworkOrder);
        // The reply must hold exactly the words asked for, so a short or long reply is never
        // copied in.
        if (!words || words->size() != piece)
            throw VisaError(VI_ERROR_IO, "the block move reply does not decode");
        std::copy(words->begin(), words->end(), into + moved);
        moved += piece;
    }
}

// The access key is ignored. A nested lock only raises the local count and makes no network call.
// A device that reports another link's lock gives Busy instead of an exception.
kqsim::LockGrant TcpipLink::lock(kqsim::LockType type, std::string_view, const kqsim::Deadline& deadline) {
    if (type != kqsim::LockType::Exclusive)
        throw VisaError(VI_ERROR_NSUP_OPER, "a VXI-11 device has exclusive locks only");
    if (locks_ > 0) {
        ++locks_;
        return {kqsim::LockOutcome::NestedExclusive, {}};
    }
    const vxi11::Device_LockParms parms{lid_, vxi11::kFlagWaitLock, wireTimeout(deadline)};
    const auto reply = coreCall<vxi11::Device_Error>(CoreProcedure::device_lock, parms, deadline);
    if (reply.error == Device_ErrorCode::deviceLockedByAnotherLink) return {kqsim::LockOutcome::Busy, {}};
    throwOnError(reply.error);
    locks_ = 1;
    return {kqsim::LockOutcome::Done, {}};
}

// Only the last unlock reaches the device. A device that says this link holds no lock clears the
// local count and gives NotLocked.
kqsim::LockOutcome TcpipLink::unlock(const kqsim::Deadline& deadline) {
    if (locks_ == 0) return kqsim::LockOutcome::NotLocked;
    if (locks_ > 1) {
        --locks_;
        return kqsim::LockOutcome::NestedExclusive;
    }
    const auto reply =
        coreCall<vxi11::Device_Error>(CoreProcedure::device_unlock, vxi11::Device_Link{lid_}, deadline);
    if (reply.error == Device_ErrorCode::noLockHeldByThisLink) {
        locks_ = 0;
        return kqsim::LockOutcome::NotLocked;
    }
    throwOnError(reply.error);
    locks_ = 0;
    return kqsim::LockOutcome::Done;
}

kqsim::LockType TcpipLink::lockState(const kqsim::Deadline&) {
    // VXI-11 does not tell another link's lock; this session knows its own.
    return locks_ > 0 ? kqsim::LockType::Exclusive : kqsim::LockType::None;
}

// abort_ is a second connection, opened on first use and kept. A core call holds core_'s mutex for
// its whole exchange, so an abort sent over core_ would wait behind the very call it is meant to
// end.
void TcpipLink::abort(const kqsim::Deadline& deadline) {
    std::lock_guard lock(abortMutex_);
    if (!abort_) abort_ = std::make_unique<RpcConnection>(host_.withPort(abortPort_), deadline);
    const auto reply = abort_->call<vxi11::Device_Error>(
        vxi11::kDeviceAsyncProgram, vxi11::kDeviceVersion,
        static_cast<std::uint32_t>(vxi11::AsyncProcedure::device_abort), vxi11::Device_Link{lid_}, deadline);
    throwOnError(reply.error);
}

void TcpipLink::enableServiceRequests(const kqsim::Deadline& deadline) {
    // The channel is set up once per link, and a later enable only repeats device_enable_srq. A
    // channelAlreadyEstablished reply is accepted as success.
    if (!interrupts_) {
        const HostAddress local = core_->localAddress();
        // The channel's address travels as an IPv4 number.
        if (local.family() != AF_INET)
            throw VisaError(VI_ERROR_NSUP_OPER, "service requests need an IPv4 connection");
        auto channel = std::make_unique<InterruptChannel>(local, host_);
        vxi11::Device_RemoteFunc remote;
        // ntohl turns the stored address into a host-order number before it is encoded.
        remote.hostAddr = ntohl(reinterpret_cast<const sockaddr_in*>(&local.storage)->sin_addr.s_addr);
        remote.hostPort = channel->port();
        remote.progNum = vxi11::kDeviceIntrProgram;
        remote.progVers = vxi11::kDeviceVersion;
        remote.progFamily = vxi11::Device_AddrFamily::DEVICE_TCP;
        const auto reply = coreCall<vxi11::Device_Error>(CoreProcedure::create_intr_chan, remote, deadline);
        if (reply.error != Device_ErrorCode::channelAlreadyEstablished) throwOnError(reply.error);
        interrupts_ = std::move(channel);
    }
    vxi11::Device_EnableSrqParms parms;
    parms.lid = lid_;
    parms.enable = true;
    // The handle is the bytes of lid_ in host memory order.
    const auto* handle = reinterpret_cast<const std::uint8_t*>(&lid_);
    parms.handle.assign(handle, handle + sizeof lid_);
    throwOnError(coreCall<vxi11::Device_Error>(CoreProcedure::device_enable_srq, parms, deadline).error);
    // Set only after the device has accepted the enable.
    srqEnabled_ = true;
}

// The flag is cleared and queued requests are dropped before the device call, so the session stops
// taking requests even if the call throws.
void TcpipLink::disableServiceRequests(const kqsim::Deadline& deadline) {
    if (!srqEnabled_) return;
    vxi11::Device_EnableSrqParms parms;
    parms.lid = lid_;
    parms.enable = false;
    srqEnabled_ = false;
    discardServiceRequests();
    throwOnError(coreCall<vxi11::Device_Error>(CoreProcedure::device_enable_srq, parms, deadline).error);
}

bool TcpipLink::takeServiceRequest(const kqsim::Deadline& deadline) {
    // False without a channel or while requests are disabled; otherwise takeRequest may wait until
    // `deadline`.
    return interrupts_ && srqEnabled_ && interrupts_->takeRequest(deadline);
}

void TcpipLink::discardServiceRequests() {
    if (interrupts_) interrupts_->discardRequests();
}

}  // namespace kqvisa
