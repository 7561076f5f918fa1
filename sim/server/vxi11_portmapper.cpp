#include "vxi11_portmapper.h"

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include "inet_socket.h"
#include "vxi11/portmapper.h"
#include "vxi11/programs.h"
#include "vxi11/record_marking.h"
#include "vxi11/rpc.h"

namespace kqsim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kLoopback = 0x7F000001;
// One deadline of this length covers the connect, the send and the receive of an exchange
// together, not each step.
constexpr std::chrono::milliseconds kExchangeTimeout{1000};
// A portmapper's replies are a few words; anything larger is no portmapper.
constexpr std::size_t kLargestReply = 4096;

vxi11::Mapping coreMapping(std::uint16_t port) {
    // Registration passes the server's core port; GETPORT passes 0, which the portmapper does not
    // use for a lookup.
    return {vxi11::kDeviceCoreProgram, vxi11::kDeviceVersion, vxi11::kProtocolTcp, port};
}

int millisecondsUntil(Clock::time_point deadline) {
    // This rounds up, so 0.2 ms left gives 1 and poll still waits. A deadline already past gives
    // 0, so poll only checks once.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool waitFor(int fd, short events, Clock::time_point deadline) {
    pollfd polled{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&polled, 1, millisecondsUntil(deadline));
        if (ready > 0) return true;
        // errno is read only when poll returned a negative value. An EINTR leads to another poll
        // with the time left recomputed. A timeout or any other error gives false.
        if (ready == 0 || errno != EINTR) return false;
    }
}

// One call to the portmapper on 127.0.0.1:111 over TCP: its accepted result, or nothing when no
// portmapper answered in time or the answer was not a successful reply.
std::optional<std::vector<std::uint8_t>> callPortmapper(vxi11::PortmapperProcedure procedure,
                                                        const vxi11::Mapping& mapping) {
    const Clock::time_point deadline = Clock::now() + kExchangeTimeout;
    bool inProgress = false;
    int error = 0;
    FileDescriptor socket = connectTcp(kLoopback, vxi11::kPortmapperPort, inProgress, error);
    if (!socket.valid()) return std::nullopt;
    // A connect still in progress ends when the socket turns writable. connectionError then tells
    // whether it failed.
    if (inProgress && (!waitFor(socket.get(), POLLOUT, deadline) || connectionError(socket.get()) != 0))
        return std::nullopt;

    vxi11::CallHeader header;
    // XOR with the procedure gives SET, UNSET and GETPORT calls of this process different xids.
    // The reply's xid is checked against this value below.
    header.xid = static_cast<std::uint32_t>(::getpid()) ^ static_cast<std::uint32_t>(procedure);
    header.prog = vxi11::kPortmapperProgram;
    header.vers = vxi11::kPortmapperVersion;
    header.proc = static_cast<std::uint32_t>(procedure);
    const auto record = vxi11::encodeRecord(vxi11::encodeCall(header, mapping));
    // A partial send advances by what was taken. EAGAIN, EINTR or a zero count waits for
    // writability again, with the deadline still bounding the loop. MSG_NOSIGNAL keeps a closed
    // peer from raising SIGPIPE.
    for (std::size_t sent = 0; sent < record.size();) {
        if (!waitFor(socket.get(), POLLOUT, deadline)) return std::nullopt;
        const ssize_t count = ::send(socket.get(), record.data() + sent, record.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno != EAGAIN && errno != EINTR) return std::nullopt;
        if (count > 0) sent += static_cast<std::size_t>(count);
    }

    // A status other than incomplete or complete, such as a record beyond kLargestReply, ends the
    // call with nothing.
    vxi11::RecordDecoder replies(kLargestReply);
    std::array<std::uint8_t, 512> chunk;
    for (;;) {
        if (!waitFor(socket.get(), POLLIN, deadline)) return std::nullopt;
        const ssize_t count = ::recv(socket.get(), chunk.data(), chunk.size(), 0);
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // A count of 0 means the portmapper closed the connection before a whole record came.
        if (count <= 0) return std::nullopt;
        const auto progress = replies.feed(std::span(chunk.data(), static_cast<std::size_t>(count)));
        if (progress.status == vxi11::RecordStatus::incomplete) continue;
        if (progress.status != vxi11::RecordStatus::complete) return std::nullopt;
        const auto reply = replies.takeRecord();
        const auto decoded = vxi11::decodeReply(reply);
        if (!decoded.ok() || decoded.value.header.xid != header.xid ||
            decoded.value.header.replyStat != vxi11::ReplyStat::accepted ||
            decoded.value.header.acceptStat != vxi11::AcceptStat::success)
            return std::nullopt;
        return std::vector<std::uint8_t>(decoded.value.result.begin(), decoded.value.result.end());
    }
}

// Gives nothing when no valid reply came or its result is no boolean; otherwise it gives the
// portmapper's yes or no.
std::optional<bool> setMapping(vxi11::PortmapperProcedure procedure, std::uint16_t port) {
    const auto result = callPortmapper(procedure, coreMapping(port));
    if (!result) return std::nullopt;
    const auto answer = vxi11::decode<vxi11::PortmapperBool>(*result);
    if (!answer.ok()) return std::nullopt;
    return answer.value.success;
}

// Whether something accepts connections on 127.0.0.1:port.
bool answersOn(std::uint16_t port) {
    bool inProgress = false;
    int error = 0;
    const FileDescriptor socket = connectTcp(kLoopback, port, inProgress, error);
    if (!socket.valid()) return false;
    // A connect that completed at once counts as accepted.
    if (!inProgress) return true;
    return waitFor(socket.get(), POLLOUT, Clock::now() + kExchangeTimeout) &&
           connectionError(socket.get()) == 0;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> answerPortmapperCall(std::span<const std::uint8_t> record,
                                                              const Vxi11Ports& ports) {
    // The checks run from RPC version to program, version, procedure and arguments, so each reply
    // names the first mismatch. A version mismatch still carries the xid read from the header; any
    // other decode failure gives nothing.
    const auto call = vxi11::decodeCall(record);
    if (call.status == vxi11::DecodeStatus::rpcVersionMismatch)
        return vxi11::encodeReply(vxi11::rpcMismatchReply(call.value.header.xid));
    if (!call.ok()) return std::nullopt;
    const vxi11::CallHeader& header = call.value.header;
    if (header.prog != vxi11::kPortmapperProgram)
        return vxi11::encodeReply(vxi11::acceptedReply(header.xid, vxi11::AcceptStat::progUnavail));
    if (header.vers != vxi11::kPortmapperVersion) {
        return vxi11::encodeReply(
            vxi11::progMismatchReply(header.xid, vxi11::kPortmapperVersion, vxi11::kPortmapperVersion));
    }
    const auto procedure = static_cast<vxi11::PortmapperProcedure>(header.proc);
    if (procedure == vxi11::PortmapperProcedure::null) {
        if (!vxi11::decode<vxi11::Void>(call.value.arguments).ok())
            return vxi11::encodeReply(vxi11::acceptedReply(header.xid, vxi11::AcceptStat::garbageArgs));
        return vxi11::encodeReply(vxi11::acceptedReply(header.xid), vxi11::Void{});
    }
    if (procedure != vxi11::PortmapperProcedure::getport && procedure != vxi11::PortmapperProcedure::set &&
        procedure != vxi11::PortmapperProcedure::unset)
        return vxi11::encodeReply(vxi11::acceptedReply(header.xid, vxi11::AcceptStat::procUnavail));
    // SET and UNSET arguments are decoded as well, so a malformed mapping gets GARBAGE_ARGS before
    // the refusal.
    const auto mapping = vxi11::decode<vxi11::Mapping>(call.value.arguments);
    if (!mapping.ok())
        return vxi11::encodeReply(vxi11::acceptedReply(header.xid, vxi11::AcceptStat::garbageArgs));
    if (procedure != vxi11::PortmapperProcedure::getport)
        return vxi11::encodeReply(vxi11::acceptedReply(header.xid), vxi11::PortmapperBool{false});
    const vxi11::Mapping& asked = mapping.value;
    std::uint32_t port = 0;
    // The port stays 0 unless version and protocol match; for example, the core program over UDP
    // gets 0.
    if (asked.vers == vxi11::kDeviceVersion && asked.prot == vxi11::kProtocolTcp) {
        if (asked.prog == vxi11::kDeviceCoreProgram) port = ports.core;
        if (asked.prog == vxi11::kDeviceAsyncProgram) port = ports.abort;
    }
    return vxi11::encodeReply(vxi11::acceptedReply(header.xid), vxi11::PortmapperPort{port});
}

Registration registerWithSystemPortmapper(std::uint16_t corePort, std::uint16_t& otherPort) {
    const auto registered = setMapping(vxi11::PortmapperProcedure::set, corePort);
    if (!registered) return Registration::noPortmapper;
    if (*registered) return Registration::registered;
    // The program is mapped already: to a live server, which keeps it, or to one that has gone.
    const auto result = callPortmapper(vxi11::PortmapperProcedure::getport, coreMapping(0));
    // When the GETPORT call gives nothing, a default-constructed Decoded goes through the same
    // test below.
    const auto mapped =
        result ? vxi11::decode<vxi11::PortmapperPort>(*result) : vxi11::Decoded<vxi11::PortmapperPort>{};
    // The mapping counts as live only for a nonzero port that fits 16 bits and accepts a
    // connection; otherwise it is taken as left by a server that has gone.
    if (mapped.ok() && mapped.value.port != 0 && mapped.value.port <= 0xFFFF &&
        answersOn(static_cast<std::uint16_t>(mapped.value.port))) {
        otherPort = static_cast<std::uint16_t>(mapped.value.port);
        return Registration::anotherServer;
    }
    // The UNSET answer is ignored; only the second SET decides. No answer to it counts as refused,
    // not as noPortmapper.
    setMapping(vxi11::PortmapperProcedure::unset, corePort);
    return setMapping(vxi11::PortmapperProcedure::set, corePort).value_or(false) ? Registration::registered
                                                                                 : Registration::refused;
}

void unregisterFromSystemPortmapper(std::uint16_t corePort) {
    // The answer is ignored, including when no portmapper responds.
    setMapping(vxi11::PortmapperProcedure::unset, corePort);
}

}  // namespace kqsim
