/*
 * Serves the chassis over VXI-11 on TCP/IP. The core, abort and portmapper listeners, the
 * portmapper's UDP socket and the interrupt channels sit in one epoll set, which the outer loop
 * polls as a single descriptor. Each client connection is polled on its own. In each turn,
 * addPolled builds the poll list and the epoll interest, handlePolled accepts clients, answers
 * datagrams and flushes and reads connections, and afterTurn advances the device and resumes input
 * that was held back. Received bytes are split into record-marked RPC calls and checked for
 * program, version and procedure, then go to device_, which answers through reply and
 * serviceRequest; closeFinished erases connections that failed or that the peer closed, and tells
 * the device.
 */
#include "vxi11_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>

#include "inet_socket.h"
#include "vxi11/device_messages.h"
#include "vxi11/portmapper.h"
#include "vxi11/programs.h"
#include "vxi11/rpc.h"

namespace kqsim {

namespace {

using vxi11::CoreProcedure;
using vxi11::Device_ErrorCode;

// Size of each connection's receive buffer, and the capacity above which output and record buffers
// are freed instead of kept for reuse.
constexpr std::size_t kReceiveChunk = 64 * 1024;
// The largest calls: a device_write or device_docmd of maxRecvSize bytes on the core channel, a
// device_abort or portmapper call on the others.
constexpr std::size_t kMaxCoreRecord = vxi11::kMaxCallHeaderSize + 64 + Vxi11Device::kMaxRecvSize;
// Limit for abort and portmapper connections: a call header plus 64 bytes of arguments.
constexpr std::size_t kMaxSmallRecord = vxi11::kMaxCallHeaderSize + 64;
// Receive buffer for portmapper datagrams; recvfrom with MSG_TRUNC reports a longer one's full
// length, so it can be told apart and skipped.
constexpr std::size_t kMaxDatagram = 8 * 1024;
// Datagrams answered per turn, so a flood of them cannot keep the loop to itself.
constexpr int kDatagramsPerTurn = 64;
// How long the listeners stay silent after accept4 runs out of descriptors; a pending connection
// would otherwise keep the listener ready and the loop spinning.
constexpr std::chrono::milliseconds kAcceptPause{250};
// Checked in afterTurn against each InterruptChannel's connectDeadline while the connect is still
// in progress.
constexpr std::chrono::seconds kInterruptConnectTimeout{5};
// device_intr_srq calls waiting for a client that does not read them; more are dropped.
constexpr std::size_t kInterruptBacklog = 64 * 1024;
constexpr std::uint32_t kLoopbackNetwork = 0x7F000000;
constexpr std::uint32_t kLoopbackMask = 0xFF000000;

// What a descriptor in the epoll set is: the kind in the low bits of its key, the connection (of an
// interrupt channel) above.
enum class Watched : std::uint64_t {
    // The five kinds, 0 to 4, must fit in kWatchedBits.
    coreListener,
    abortListener,
    portmapperListener,
    portmapperDatagrams,
    interrupt,
};
// 3 bits hold up to eight kinds; the connection id takes the other 61 bits of the key.
constexpr int kWatchedBits = 3;
constexpr std::uint64_t kWatchedMask = (1u << kWatchedBits) - 1;

// Example: interrupt (4) for connection 5 gives 5 << 3 | 4 = 44; handleWatched gets the kind back
// as 44 & 7 = 4 and the id as 44 >> 3 = 5.
std::uint64_t keyOf(Watched what, Vxi11Connection connection = 0) {
    return connection << kWatchedBits | static_cast<std::uint64_t>(what);
}

// Lets interruptReady take epoll event bits as poll revents and test them with the POLL constants.
static_assert(EPOLLIN == POLLIN && EPOLLOUT == POLLOUT && EPOLLERR == POLLERR && EPOLLHUP == POLLHUP);

// RPC record marking: a 4-byte big-endian marker holding the last-fragment bit and the length,
// then the message. A 300-byte message ends its marker with 0x01 0x2C.
void appendRecord(std::vector<std::uint8_t>& output, const std::vector<std::uint8_t>& message) {
    // Every message here is far below a fragment's limit, so it goes as one last fragment.
    const std::uint32_t header = vxi11::kLastFragmentBit | static_cast<std::uint32_t>(message.size());
    const std::array<std::uint8_t, 4> marker{
        static_cast<std::uint8_t>(header >> 24), static_cast<std::uint8_t>(header >> 16),
        static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header)};
    output.insert(output.end(), marker.begin(), marker.end());
    output.insert(output.end(), message.begin(), message.end());
}

// Sends what is left of `output` from `sent` on; false when the socket failed.
bool sendPending(int fd, std::vector<std::uint8_t>& output, std::size_t& sent) {
    // Returns true on EAGAIN with `sent` pointing at what is left, so the rest goes out when
    // POLLOUT comes; a send of 0 bytes or any other error counts as a broken socket.
    while (sent < output.size()) {
        const ssize_t count = ::send(fd, output.data() + sent, output.size() - sent, MSG_NOSIGNAL);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
    // Cleared only once everything has gone, so `sent` always stays an offset into the same bytes.
    output.clear();
    sent = 0;
    // A large answer's room goes back once it has gone.
    if (output.capacity() > kReceiveChunk) std::vector<std::uint8_t>().swap(output);
    return true;
}

bool bothLoopback(std::uint32_t first, std::uint32_t second) {
    return (first & kLoopbackMask) == kLoopbackNetwork && (second & kLoopbackMask) == kLoopbackNetwork;
}

}  // namespace

// A failed epoll_create1 leaves epoll_ invalid; listen reports it with errno.
Vxi11Server::Vxi11Server(ChassisService& service, std::shared_ptr<const Mainframe> mainframe,
                         Vxi11Options options)
    : options_(std::move(options)),
      device_(service, std::move(mainframe), *this),
      epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    // kNotWatched makes the first watch of each listener an EPOLL_CTL_ADD.
    listenersWatching_.fill(kNotWatched);
}

Vxi11Server::~Vxi11Server() {
    // Only set after the system portmapper accepted the mapping, so a server that served its own
    // portmapper never unregisters.
    if (registeredWithSystem_) unregisterFromSystemPortmapper(ports_.core);
}

// Order matters: the abort port must be known before the device is told of it, and the portmapper
// settles last because its answers use ports_.
bool Vxi11Server::listen(std::string& error) {
    const std::string address = formatIpv4(options_.address);
    if (!epoll_.valid()) {
        error = std::string("cannot watch sockets: ") + std::strerror(errno);
        return false;
    }
    int failure = 0;
    // Port 0 lets the system pick both channel ports.
    coreListener_ = listenTcp(options_.address, 0, failure);
    // The abort listener is tried only when the core one worked, so `failure` holds the errno of
    // whichever failed.
    if (coreListener_.valid()) abortListener_ = listenTcp(options_.address, 0, failure);
    if (!coreListener_.valid() || !abortListener_.valid()) {
        error = "cannot serve VXI-11 on " + address + ": " + std::strerror(failure);
        return false;
    }
    ports_.core = localPort(coreListener_.get());
    ports_.abort = localPort(abortListener_.get());
    device_.setAbortPort(ports_.abort);
    log("VXI-11 on " + address + ": core channel port " + std::to_string(ports_.core) +
        ", abort channel port " + std::to_string(ports_.abort) +
        (options_.allowed.restricted() ? "; clients only from the networks --allow names" : ""));

    // An explicit portmapper port means serving one here and leaving the system portmapper
    // untouched; failing to serve it fails listen.
    if (options_.portmapperPort) {
        if (!servePortmapper(*options_.portmapperPort, error)) return false;
        log("portmapper on " + address + ":" + std::to_string(localPort(portmapperListener_.get())));
        return true;
    }
    // Only when no system portmapper answers does the server try to serve port 111 itself; every
    // other outcome, even a refusal, still counts as success.
    std::uint16_t otherPort = 0;
    switch (registerWithSystemPortmapper(ports_.core, otherPort)) {
        case Registration::registered:
            registeredWithSystem_ = true;
            log("registered the core channel with the system portmapper");
            return true;
        case Registration::anotherServer:
            log("the system portmapper names another VXI-11 server (port " + std::to_string(otherPort) +
                "): clients that ask it find that server, not this one");
            return true;
        case Registration::refused:
            log("the system portmapper refused the core channel's mapping: clients that ask it do not find "
                "this server");
            return true;
        case Registration::noPortmapper:
            break;
    }
    std::string why;
    // Failing here is only logged: the core and abort channels stay up.
    if (servePortmapper(vxi11::kPortmapperPort, why)) {
        log("portmapper on " + address + ":" + std::to_string(vxi11::kPortmapperPort));
    } else {
        log("no portmapper (" + why +
            "): VXI-11 clients find this server only when started with --portmapper-port N and told N");
    }
    return true;
}

// TCP and UDP share one port; with port 0 the UDP socket binds the port the TCP listener got. The
// members are set only when both sockets opened.
bool Vxi11Server::servePortmapper(std::uint16_t port, std::string& error) {
    int failure = 0;
    FileDescriptor listener = listenTcp(options_.address, port, failure);
    FileDescriptor datagrams;
    if (listener.valid()) datagrams = bindUdp(options_.address, localPort(listener.get()), failure);
    if (!listener.valid() || !datagrams.valid()) {
        error = "cannot answer portmapper calls on " + formatIpv4(options_.address) + ":" +
                std::to_string(port) + ": " + std::strerror(failure);
        return false;
    }
    portmapperListener_ = std::move(listener);
    portmapperDatagrams_ = std::move(datagrams);
    return true;
}

// polled[0] is always the epoll descriptor, and polledConnections_ lists the connections in the
// order of the entries after it; handlePolled relies on both.
void Vxi11Server::addPolled(std::vector<pollfd>& polled) {
    // Listeners and interrupt channels wait in the epoll set, polled as one descriptor: their
    // interest changes only now and then (the listeners pause, output waits). The connections,
    // which carry every call, are polled themselves, so a call costs no more than one poll.
    const std::uint32_t acceptEvents = acceptPausedUntil_ ? 0u : static_cast<std::uint32_t>(EPOLLIN);
    watch(coreListener_.get(), keyOf(Watched::coreListener), acceptEvents, listenersWatching_[0]);
    watch(abortListener_.get(), keyOf(Watched::abortListener), acceptEvents, listenersWatching_[1]);
    if (portmapperListener_.valid()) {
        watch(portmapperListener_.get(), keyOf(Watched::portmapperListener), acceptEvents,
              listenersWatching_[2]);
        // Datagrams are watched even while accepts pause, since answering them opens no
        // descriptor.
        watch(portmapperDatagrams_.get(), keyOf(Watched::portmapperDatagrams), EPOLLIN,
              listenersWatching_[3]);
    }
    polled.push_back({epoll_.get(), POLLIN, 0});
    polledConnections_.clear();
    for (auto& [id, connection] : connections_) {
        short events = 0;
        // Read only after earlier input was fully decoded, so a receive never overwrites undecoded
        // bytes; a held-back or peer-closed connection is not read.
        if (!connection.peerClosed && !connection.hasInput() && !heldBack(connection)) events |= POLLIN;
        // POLLOUT only while output is left unsent.
        if (connection.outputSent < connection.output.size()) events |= POLLOUT;
        // Pushed even with no events, so that POLLHUP and POLLERR, which poll always reports,
        // still reach handlePolled.
        polled.push_back({connection.socket.get(), events, 0});
        polledConnections_.push_back(id);
        if (InterruptChannel* interrupt = connection.interrupt.get()) {
            std::uint32_t interruptEvents = EPOLLIN;
            // EPOLLOUT while connecting reports the end of a non-blocking connect; afterwards it
            // is wanted only while calls wait to be sent.
            if (!interrupt->connected || interrupt->sent < interrupt->output.size())
                interruptEvents |= EPOLLOUT;
            watch(interrupt->socket.get(), keyOf(Watched::interrupt, id), interruptEvents,
                  interrupt->watching);
        }
    }
}

void Vxi11Server::handlePolled(std::span<const pollfd> polled) {
    if (polled.empty()) return;
    if ((polled[0].revents & POLLIN) != 0) handleWatched();
    // Entry i belongs to polledConnections_[i - 1]; the bound keeps a longer poll list from
    // indexing past it.
    for (std::size_t i = 1; i < polled.size() && i - 1 < polledConnections_.size(); ++i) {
        const short events = polled[i].revents;
        if (events == 0) continue;
        const auto found = connections_.find(polledConnections_[i - 1]);
        if (found == connections_.end()) continue;
        Connection& connection = found->second;
        // Flushing first can bring the output back under kOutputLimit, so the calls this receive
        // decodes are not held back.
        if ((events & POLLOUT) != 0) flush(connection);
        if ((events & POLLIN) != 0) receive(connection);
        // Gone for good: whatever it still sent cannot be answered.
        if ((events & (POLLHUP | POLLERR)) != 0) connection.peerClosed = true;
    }
    // Runs after every connection was handled, so no erase happens while the loop above holds a
    // reference.
    closeFinished();
}

// Readiness is already known from poll, so epoll_wait does not block; it takes up to 16 events,
// and being level-triggered, the set reports any others again in the next turn.
void Vxi11Server::handleWatched() {
    std::array<epoll_event, 16> ready;
    const int count = ::epoll_wait(epoll_.get(), ready.data(), static_cast<int>(ready.size()), 0);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t events = ready[static_cast<std::size_t>(i)].events;
        const std::uint64_t key = ready[static_cast<std::size_t>(i)].data.u64;
        switch (static_cast<Watched>(key & kWatchedMask)) {
            case Watched::coreListener:
                accept(coreListener_.get(), Channel::core);
                break;
            case Watched::abortListener:
                accept(abortListener_.get(), Channel::abort);
                break;
            case Watched::portmapperListener:
                accept(portmapperListener_.get(), Channel::portmapper);
                break;
            case Watched::portmapperDatagrams:
                answerDatagram();
                break;
            case Watched::interrupt:
                // The interrupt channel may have ended earlier in this same batch, hence the
                // second check.
                if (const auto found = connections_.find(key >> kWatchedBits);
                    found != connections_.end() && found->second.interrupt)
                    interruptReady(found->second, static_cast<short>(events));
                break;
        }
    }
}

// The call is skipped when the interest did not change; `watching` changes only when epoll_ctl
// succeeds, so a failed change is tried again next turn.
void Vxi11Server::watch(int fd, std::uint64_t key, std::uint32_t events, std::uint32_t& watching) {
    if (events == watching) return;
    epoll_event interest{};
    interest.events = events;
    interest.data.u64 = key;
    const int operation = watching == kNotWatched ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    if (::epoll_ctl(epoll_.get(), operation, fd, &interest) == 0) watching = events;
}

// Ends an accept pause that has run out, lets the device act on its timers (which may call reply),
// gives up on interrupt connects past their deadline, and decodes input that was held back and may
// now go on.
void Vxi11Server::afterTurn() {
    const Clock::time_point now = Clock::now();
    if (acceptPausedUntil_ && now >= *acceptPausedUntil_) acceptPausedUntil_.reset();
    device_.advance(now);
    for (auto& [id, connection] : connections_) {
        if (connection.interrupt && !connection.interrupt->connected &&
            now >= connection.interrupt->connectDeadline)
            endInterruptChannel(connection, "it did not connect in time");
        // Input held back while calls waited or answers piled up goes on once they are done.
        if (connection.hasInput()) decodeInput(connection);
    }
    closeFinished();
}

// The earliest of the device's wake time, the end of an accept pause and every pending interrupt
// connect's deadline; nullopt when none of them is set.
std::optional<ServedAlongside::Clock::time_point> Vxi11Server::nextWake() const {
    std::optional<Clock::time_point> wake = device_.nextWake();
    const auto earliest = [&](Clock::time_point time) { wake = wake ? std::min(*wake, time) : time; };
    if (acceptPausedUntil_) earliest(*acceptPausedUntil_);
    for (const auto& [id, connection] : connections_) {
        if (connection.interrupt && !connection.interrupt->connected)
            earliest(connection.interrupt->connectDeadline);
    }
    return wake;
}

// Accepts until accept4 fails, so each readiness report empties the backlog.
void Vxi11Server::accept(int listener, Channel channel) {
    for (;;) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        FileDescriptor socket(
            ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket.valid()) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors: accepts pause for kAcceptPause, logged only when a pause begins
            // rather than at every failure.
            if (errno == EMFILE || errno == ENFILE) {
                if (!acceptPausedUntil_) log("VXI-11: out of file descriptors; new connections wait");
                acceptPausedUntil_ = Clock::now() + kAcceptPause;
            }
            // EAGAIN (backlog empty) and every other error end the loop.
            return;
        }
        const std::uint32_t address = ntohl(peer.sin_addr.s_addr);
        const std::string name = formatIpv4(address) + ":" + std::to_string(ntohs(peer.sin_port));
        // A refused peer gets no Connection; the loop goes on to the next.
        if (!options_.allowed.admits(address)) {
            log("VXI-11: refused " + name + ", which is in no network --allow names");
            continue;
        }
        // The limit counts core, abort and portmapper connections together; reportedFull_ logs it
        // once until closeFinished removes a connection.
        if (connections_.size() >= kMaxConnections) {
            if (!reportedFull_)
                log("VXI-11: " + std::to_string(kMaxConnections) +
                    " connections open; closing new ones at once");
            reportedFull_ = true;
            continue;
        }
        const int on = 1;
        ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // The record limit follows the channel: a whole device_write fits on the core channel
        // only.
        Connection connection(channel == Channel::core ? kMaxCoreRecord : kMaxSmallRecord);
        // Ids start at 1 and only grow, so a stale id handed back by the device never names a
        // newer connection.
        connection.id = ++lastConnectionId_;
        connection.channel = channel;
        connection.socket = std::move(socket);
        connection.peerAddress = address;
        connection.peer = name;
        if (channel == Channel::core) log("VXI-11 client " + name + " connected");
        connections_.emplace(connection.id, std::move(connection));
    }
}

// One recv per readiness report, of up to kReceiveChunk bytes, decoded at once; only called when
// all earlier input was decoded.
void Vxi11Server::receive(Connection& connection) {
    if (connection.peerClosed || connection.hasInput()) return;
    // Sized once: a fresh buffer per receive would cost more than the call it carries.
    if (connection.input.size() < kReceiveChunk) connection.input.resize(kReceiveChunk);
    connection.inputUsed = 0;
    connection.inputLength = 0;
    for (;;) {
        const ssize_t count =
            ::recv(connection.socket.get(), connection.input.data(), connection.input.size(), 0);
        if (count > 0) {
            connection.inputLength = static_cast<std::size_t>(count);
            decodeInput(connection);
            return;
        }
        if (count < 0 && errno == EINTR) continue;
        // 0 is the peer's orderly shutdown; errors other than EAGAIN also end reading. Either way
        // closeFinished decides when the connection goes.
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) connection.peerClosed = true;
        return;
    }
}

// Feeds the undecoded span to the record decoder and handles each complete record in turn; when
// the connection becomes held back, the rest stays in `input` for afterTurn. tooLarge and any
// other error status fail the connection.
void Vxi11Server::decodeInput(Connection& connection) {
    while (!connection.failed && connection.hasInput() && !heldBack(connection)) {
        const auto progress = connection.records.feed(
            std::span(connection.input)
                .subspan(connection.inputUsed, connection.inputLength - connection.inputUsed));
        connection.inputUsed += progress.used;
        if (progress.status == vxi11::RecordStatus::complete) {
            // takeRecord fills `record`, whose storage is reused from call to call.
            connection.records.takeRecord(connection.record);
            handleRecord(connection, connection.record);
            // A large call's room goes back once it is handled.
            if (connection.record.capacity() > kReceiveChunk)
                std::vector<std::uint8_t>().swap(connection.record);
            continue;
        }
        if (progress.status == vxi11::RecordStatus::incomplete) break;
        log("VXI-11 client " + connection.peer +
            (progress.status == vxi11::RecordStatus::tooLarge ? " sent a record larger than any call"
                                                              : " sent a record of too many fragments") +
            "; closing its connection");
        connection.failed = true;
    }
}

// Any channel stops being read when more than kOutputLimit bytes wait unsent. The core channel
// also stops at 16 unanswered calls, at kMaxUnansweredBytes of their arguments, or while a
// create_intr_chan waits for its connect.
bool Vxi11Server::heldBack(const Connection& connection) const {
    if (connection.output.size() - connection.outputSent > kOutputLimit) return true;
    if (connection.channel != Channel::core) return false;
    return device_.unanswered(connection.id) >= kMaxUnansweredCalls ||
           device_.unansweredBytes(connection.id) >= kMaxUnansweredBytes ||
           (connection.interrupt && connection.interrupt->createXid);
}

void Vxi11Server::handleRecord(Connection& connection, std::span<const std::uint8_t> record) {
    if (connection.channel == Channel::portmapper) {
        // Portmapper records are answered here, from ports_; no answer means the record was
        // unusable and the connection fails.
        auto answer = answerPortmapperCall(record, ports_);
        if (answer) {
            reply(connection.id, std::move(*answer));
        } else {
            connection.failed = true;
        }
        return;
    }
    const auto call = vxi11::decodeCall(record);
    // Decoding fails on an RPC version mismatch, but the call still gets the RPC mismatch reply.
    if (call.status == vxi11::DecodeStatus::rpcVersionMismatch) {
        reply(connection.id, vxi11::encodeReply(vxi11::rpcMismatchReply(call.value.header.xid)));
        return;
    }
    if (!call.ok()) {
        log("VXI-11 client " + connection.peer + " sent a record that is no RPC call (" +
            std::string(vxi11::describe(call.status)) + "); closing its connection");
        connection.failed = true;
        return;
    }
    const vxi11::CallHeader& header = call.value.header;
    // The core channel takes the core program only, the abort channel the async program only.
    const std::uint32_t program =
        connection.channel == Channel::core ? vxi11::kDeviceCoreProgram : vxi11::kDeviceAsyncProgram;
    if (header.prog != program) {
        reply(connection.id,
              vxi11::encodeReply(vxi11::acceptedReply(header.xid, vxi11::AcceptStat::progUnavail)));
        return;
    }
    // The mismatch reply names kDeviceVersion as both the lowest and the highest version served.
    if (header.vers != vxi11::kDeviceVersion) {
        reply(connection.id, vxi11::encodeReply(vxi11::progMismatchReply(header.xid, vxi11::kDeviceVersion,
                                                                         vxi11::kDeviceVersion)));
        return;
    }
    // Procedure 0 is the RPC null procedure: a void answer for empty arguments, garbageArgs
    // otherwise.
    if (header.proc == 0) {
        const bool empty = vxi11::decode<vxi11::Void>(call.value.arguments).ok();
        reply(connection.id,
              empty ? vxi11::encodeReply(vxi11::acceptedReply(header.xid), vxi11::Void{})
                    : vxi11::encodeReply(vxi11::acceptedReply(header.xid, vxi11::AcceptStat::garbageArgs)));
        return;
    }
    if (connection.channel == Channel::abort) {
        // device_abort goes to the device, which answers through reply; any other procedure on the
        // abort channel gets procUnavail.
        if (header.proc == static_cast<std::uint32_t>(vxi11::AsyncProcedure::device_abort)) {
            device_.abortCall(connection.id, header.xid, call.value.arguments, Clock::now());
        } else {
            reply(connection.id,
                  vxi11::encodeReply(vxi11::acceptedReply(header.xid, vxi11::AcceptStat::procUnavail)));
        }
        return;
    }
    handleCoreCall(connection, header, call.value.arguments);
}

// The interrupt channel procedures are handled here because they open and close sockets; every
// other procedure, known or not, goes to the device.
void Vxi11Server::handleCoreCall(Connection& connection, const vxi11::CallHeader& header,
                                 std::span<const std::uint8_t> arguments) {
    const auto procedure = static_cast<CoreProcedure>(header.proc);
    switch (procedure) {
        case CoreProcedure::create_intr_chan:
            createInterruptChannel(connection, header.xid, arguments);
            return;
        case CoreProcedure::destroy_intr_chan:
            if (!vxi11::decode<vxi11::Void>(arguments).ok()) {
                reply(connection.id,
                      vxi11::encodeReply(vxi11::acceptedReply(header.xid, vxi11::AcceptStat::garbageArgs)));
                return;
            }
            destroyInterruptChannel(connection, header.xid);
            return;
        default:
            device_.coreCall(connection.id, header.xid, procedure, arguments, Clock::now());
            return;
    }
}

// Checks run in order: arguments, an existing channel, the address family, then the host. The
// connect does not block; while it is in progress, the answer waits in createXid, which also holds
// back the connection's further calls.
void Vxi11Server::createInterruptChannel(Connection& connection, std::uint32_t xid,
                                         std::span<const std::uint8_t> arguments) {
    const auto parms = vxi11::decode<vxi11::Device_RemoteFunc>(arguments);
    if (!parms.ok()) {
        reply(connection.id, vxi11::encodeReply(vxi11::acceptedReply(xid, vxi11::AcceptStat::garbageArgs)));
        return;
    }
    const auto answer = [&](Device_ErrorCode error) {
        reply(connection.id, vxi11::encodeReply(vxi11::acceptedReply(xid), vxi11::Device_Error{error}));
    };
    const vxi11::Device_RemoteFunc& remote = parms.value;
    if (connection.interrupt) return answer(Device_ErrorCode::channelAlreadyEstablished);
    if (remote.progFamily != vxi11::Device_AddrFamily::DEVICE_TCP)
        return answer(Device_ErrorCode::operationNotSupported);
    // The server connects back only to the client itself, never to another host a client names.
    if (remote.hostAddr != connection.peerAddress && !bothLoopback(remote.hostAddr, connection.peerAddress)) {
        log("VXI-11 client " + connection.peer + " asked for its interrupt channel at " +
            formatIpv4(remote.hostAddr) + ", another address; refused");
        return answer(Device_ErrorCode::invalidAddress);
    }
    bool inProgress = false;
    int failure = 0;
    FileDescriptor socket = connectTcp(remote.hostAddr, remote.hostPort, inProgress, failure);
    if (!socket.valid()) return answer(Device_ErrorCode::channelNotEstablished);
    auto interrupt = std::make_unique<InterruptChannel>();
    interrupt->socket = std::move(socket);
    interrupt->program = remote.progNum;
    interrupt->version = remote.progVers;
    interrupt->connected = !inProgress;
    // Set even when the connect finished at once; it is only checked while `connected` is false.
    interrupt->connectDeadline = Clock::now() + kInterruptConnectTimeout;
    connection.interrupt = std::move(interrupt);
    if (inProgress) {
        connection.interrupt->createXid = xid;
    } else {
        answer(Device_ErrorCode::noError);
    }
}

// While a create_intr_chan waits, heldBack stops decoding, so this never meets a channel whose
// create is unanswered; resetting drops any device_intr_srq calls still unsent.
void Vxi11Server::destroyInterruptChannel(Connection& connection, std::uint32_t xid) {
    const Device_ErrorCode error =
        connection.interrupt ? Device_ErrorCode::noError : Device_ErrorCode::channelNotEstablished;
    connection.interrupt.reset();
    reply(connection.id, vxi11::encodeReply(vxi11::acceptedReply(xid), vxi11::Device_Error{error}));
}

// Finishes a pending connect first: a socket error ends the channel, and writability marks it
// connected and answers the waiting create_intr_chan. Then it drains what the client sent and
// sends queued calls.
void Vxi11Server::interruptReady(Connection& connection, short events) {
    InterruptChannel& interrupt = *connection.interrupt;
    if (!interrupt.connected) {
        if (const int failure = connectionError(interrupt.socket.get()); failure != 0) {
            endInterruptChannel(connection, std::strerror(failure));
            return;
        }
        // No error yet, but not writable either: the connect is still going.
        if ((events & POLLOUT) == 0) return;
        interrupt.connected = true;
        if (interrupt.createXid) {
            reply(connection.id,
                  vxi11::encodeReply(vxi11::acceptedReply(*interrupt.createXid), vxi11::Device_Error{}));
            interrupt.createXid.reset();
        }
    }
    if ((events & (POLLIN | POLLHUP | POLLERR)) != 0) {
        // The client's answers to device_intr_srq say nothing the server needs.
        std::array<std::uint8_t, 4096> discarded;
        for (;;) {
            const ssize_t count = ::recv(interrupt.socket.get(), discarded.data(), discarded.size(), 0);
            if (count > 0) continue;
            if (count < 0 && errno == EINTR) continue;
            // EAGAIN means drained; a 0 (the client closed) or any other error ends the channel.
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            endInterruptChannel(connection, "the client closed it");
            return;
        }
    }
    // Also sends the service requests queued while the connect was in progress.
    flushInterrupt(connection);
}

// A create_intr_chan still waiting gets channelNotEstablished. `connection.interrupt` is null
// afterwards, so callers return at once.
void Vxi11Server::endInterruptChannel(Connection& connection, const std::string& why) {
    if (connection.interrupt->createXid) {
        reply(connection.id,
              vxi11::encodeReply(vxi11::acceptedReply(*connection.interrupt->createXid),
                                 vxi11::Device_Error{Device_ErrorCode::channelNotEstablished}));
    }
    log("VXI-11 client " + connection.peer + ": interrupt channel ended, " + why);
    connection.interrupt.reset();
}

// Answers up to kDatagramsPerTurn datagrams; the socket is level-triggered, so any left are
// reported again next turn.
void Vxi11Server::answerDatagram() {
    std::array<std::uint8_t, kMaxDatagram> datagram;
    for (int i = 0; i < kDatagramsPerTurn; ++i) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const ssize_t count = ::recvfrom(portmapperDatagrams_.get(), datagram.data(), datagram.size(),
                                         MSG_TRUNC, reinterpret_cast<sockaddr*>(&peer), &size);
        if (count < 0 && errno == EINTR) continue;
        // EAGAIN (nothing left) and errors both end this turn's reading.
        if (count < 0) return;
        const std::uint32_t address = ntohl(peer.sin_addr.s_addr);
        if (!options_.allowed.admits(address)) {
            log("VXI-11: dropped a portmapper datagram from " + formatIpv4(address) +
                ", which is in no network --allow names");
            continue;
        }
        // A datagram larger than the buffer was cut: no call of ours is that large.
        if (static_cast<std::size_t>(count) > datagram.size()) continue;
        const auto answer =
            answerPortmapperCall(std::span(datagram.data(), static_cast<std::size_t>(count)), ports_);
        // An unusable datagram gets no answer; the sendto result is ignored, and a lost answer is
        // left to the client to ask again.
        if (!answer) continue;
        ::sendto(portmapperDatagrams_.get(), answer->data(), answer->size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&peer), size);
    }
}

// Used by handleRecord and by the device through Vxi11Replies. Answers to a connection that closed
// or failed are dropped; otherwise the record is queued and sent as far as the socket takes it,
// the rest on POLLOUT.
void Vxi11Server::reply(Vxi11Connection connectionId, std::vector<std::uint8_t> message) {
    const auto found = connections_.find(connectionId);
    if (found == connections_.end() || found->second.failed) return;
    appendRecord(found->second.output, message);
    flush(found->second);
}

// Needs an interrupt channel, else nothing is sent. The call gets its own xid counter, starting at
// 1, and the program and version the client gave in create_intr_chan; it is queued even while the
// connect is pending.
void Vxi11Server::serviceRequest(Vxi11Connection connectionId, std::span<const std::uint8_t> handle) {
    const auto found = connections_.find(connectionId);
    if (found == connections_.end() || !found->second.interrupt) return;
    Connection& connection = found->second;
    InterruptChannel& interrupt = *connection.interrupt;
    // Over kInterruptBacklog bytes unsent, a new service request is dropped and logged instead of
    // queued.
    if (interrupt.output.size() - interrupt.sent > kInterruptBacklog) {
        log("VXI-11 client " + connection.peer + " does not take its service requests; one dropped");
        return;
    }
    vxi11::CallHeader header;
    header.xid = ++interrupt.lastXid;
    header.prog = interrupt.program;
    header.vers = interrupt.version;
    header.proc = static_cast<std::uint32_t>(vxi11::IntrProcedure::device_intr_srq);
    vxi11::Device_SrqParms parms;
    parms.handle.assign(handle.begin(), handle.end());
    appendRecord(interrupt.output, vxi11::encodeCall(header, parms));
    flushInterrupt(connection);
}

void Vxi11Server::flush(Connection& connection) {
    // A broken socket fails the connection; closeFinished removes it after this turn.
    if (!sendPending(connection.socket.get(), connection.output, connection.outputSent))
        connection.failed = true;
}

void Vxi11Server::flushInterrupt(Connection& connection) {
    InterruptChannel& interrupt = *connection.interrupt;
    // Before the connect finishes, the calls stay queued; interruptReady sends them once it does.
    if (!interrupt.connected) return;
    if (!sendPending(interrupt.socket.get(), interrupt.output, interrupt.sent))
        endInterruptChannel(connection, "it broke");
}

void Vxi11Server::closeFinished() {
    for (auto it = connections_.begin(); it != connections_.end();) {
        Connection& connection = it->second;
        // A closed connection's calls received whole have run, but for those still waiting.
        const bool finished =
            connection.failed || (connection.peerClosed && (!connection.hasInput() || heldBack(connection)));
        if (!finished) {
            ++it;
            continue;
        }
        // The device is told first, so it drops whatever it still holds for this id.
        device_.connectionClosed(connection.id);
        if (connection.channel == Channel::core) log("VXI-11 client " + connection.peer + " disconnected");
        it = connections_.erase(it);
        // With a slot free again, a later full table is logged once more.
        reportedFull_ = false;
    }
}

// Every message goes to standard error, under the chassis program's prefix.
void Vxi11Server::log(const std::string& text) const { std::cerr << "kq7120-chassis: " << text << '\n'; }

}  // namespace kqsim
