/*
 * Carries ONC RPC calls to a network instrument over one non-blocking TCP socket. The constructor
 * connects within a deadline. exchange sends an encoded call whole, then reads record-marked
 * replies through receiveRecord until one carries the call's xid, and keeps that reply's result in
 * result_. Bytes received past a complete record stay in received_ for the next record. Once a
 * send or receive fails mid-stream, or shutDown runs, lost_ is set and each later exchange fails
 * at once.
 */
#include "rpc_connection.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>

#include "kqsim/chassis_link.h"
#include "visa_error.h"

namespace kqvisa {

namespace {

// The largest reply taken: a device_read of the most this library asks for at once (1 MiB) or a
// block of register words, with the RPC header. A peer sending more is not one to talk to.
constexpr std::size_t kMaxReplyRecord = (1u << 20) + 64 * 1024;
// Each recv asks for up to this many bytes.
constexpr std::size_t kReceiveChunk = 64 * 1024;

// Waits for `events` until the deadline, retrying after a signal; false means a timeout or a poll
// error.
bool waitFor(kqsim::ReadyWait& wait, int socket, short events, const kqsim::Deadline& deadline) {
    for (;;) {
        pollfd polled{socket, events, 0};
        const int ready = wait.wait(std::span(&polled, 1), kqsim::pollTimeout(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace

RpcConnection::RpcConnection(const HostAddress& address, const kqsim::Deadline& deadline)
    : records_(kMaxReplyRecord) {
    // Non-blocking, so connect, send and receive can each be bounded by a deadline through
    // waitFor.
    socket_ = ::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ < 0) throw VisaError(VI_ERROR_SYSTEM_ERROR, "no socket");
    const int on = 1;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::random_device seed;
    // The xid starts from a random value; nextXid advances it for each call.
    xid_ = seed();
    int result = ::connect(socket_, reinterpret_cast<const sockaddr*>(&address.storage), address.length);
    // A connect still in progress is finished by waiting until the socket is writable, then
    // reading SO_ERROR for its outcome.
    if (result != 0 && errno == EINPROGRESS) {
        if (!waitFor(socketWait_, socket_, POLLOUT, deadline)) {
            ::close(socket_);
            throw kqsim::ChassisTimeout("no connection in time");
        }
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length);
        result = error == 0 ? 0 : -1;
    }
    if (result != 0) {
        ::close(socket_);
        throw VisaError(VI_ERROR_RSRC_NFOUND, "nobody answers at that address");
    }
}

RpcConnection::~RpcConnection() { ::close(socket_); }

// Pre-increments, so the first call uses the seed plus one, and wraps at 2^32.
std::uint32_t RpcConnection::nextXid() { return ++xid_; }

HostAddress RpcConnection::localAddress() const {
    HostAddress address;
    address.length = sizeof address.storage;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address.storage), &address.length) != 0)
        address.length = 0;
    return address;
}

void RpcConnection::shutDown() {
    std::lock_guard lock(mutex_);
    ::shutdown(socket_, SHUT_RDWR);
    // Shuts both directions and marks the connection lost, so later exchanges fail at once.
    lost_ = true;
}

void RpcConnection::throwLost(const char* why) {
    lost_ = true;
    throw kqsim::ChassisConnectionLost(why);
}

// A garbled reply does not mark the connection lost.
void RpcConnection::throwGarbled() { throw VisaError(VI_ERROR_IO, "the instrument's reply does not decode"); }

void RpcConnection::sendAll(std::span<const std::uint8_t> bytes, const kqsim::Deadline& deadline) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(sent));
            continue;
        }
        // A signal retries at once; a full send buffer waits for writability until the deadline.
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A call half sent cannot be taken back: the connection is of no further use.
            if (!waitFor(socketWait_, socket_, POLLOUT, deadline))
                throwLost("the instrument takes no more data");
            continue;
        }
        throwLost("the connection to the instrument is lost");
    }
}

std::vector<std::uint8_t> RpcConnection::receiveRecord(const kqsim::Deadline& deadline) {
    for (;;) {
        // Leftover bytes from an earlier recv are fed first. Example: one recv of 100 bytes
        // holding a 60-byte record and 40 bytes of the next returns the first record and keeps the
        // 40 for the next call.
        if (receivedUsed_ < received_.size()) {
            const auto progress = records_.feed(std::span(received_).subspan(receivedUsed_));
            receivedUsed_ += progress.used;
            if (progress.status == vxi11::RecordStatus::complete) return records_.takeRecord();
            // Any status but complete or incomplete is taken as a record past kMaxReplyRecord, and
            // the connection is given up.
            if (progress.status != vxi11::RecordStatus::incomplete)
                throwLost("the instrument sent a record too large");
        }
        received_.clear();
        receivedUsed_ = 0;
        if (!waitFor(socketWait_, socket_, POLLIN, deadline)) throw kqsim::ChassisTimeout("no reply in time");
        received_.resize(kReceiveChunk);
        // A zero return means the peer closed the connection, which counts as lost.
        const ssize_t count = ::recv(socket_, received_.data(), received_.size(), 0);
        if (count > 0) {
            received_.resize(static_cast<std::size_t>(count));
            continue;
        }
        received_.clear();
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        throwLost("the connection to the instrument is lost");
    }
}

void RpcConnection::exchange(const std::vector<std::uint8_t>& call, std::uint32_t xid,
                             const kqsim::Deadline& deadline) {
    // A lost connection is refused before anything is sent.
    if (lost_) throw kqsim::ChassisConnectionLost("the connection to the instrument is lost");
    sendAll(call, deadline);
    for (;;) {
        const std::vector<std::uint8_t> record = receiveRecord(deadline);
        const auto reply = vxi11::decodeReply(record);
        if (reply.status == vxi11::DecodeStatus::notReply) throwLost("the instrument sent no reply");
        if (reply.value.header.xid != xid) continue;  // the late reply of a call that gave up
        // A reply with the right xid that fails to decode is an I/O error and leaves the
        // connection usable.
        if (!reply.ok()) throwGarbled();
        const vxi11::ReplyHeader& header = reply.value.header;
        if (header.replyStat != vxi11::ReplyStat::accepted)
            throw VisaError(VI_ERROR_IO, "the instrument refused the call");
        // A missing procedure, program or version maps to VI_ERROR_NSUP_OPER; any other
        // non-success acceptance maps to VI_ERROR_IO.
        if (header.acceptStat == vxi11::AcceptStat::procUnavail ||
            header.acceptStat == vxi11::AcceptStat::progUnavail ||
            header.acceptStat == vxi11::AcceptStat::progMismatch)
            throw VisaError(VI_ERROR_NSUP_OPER, "the instrument has no such procedure");
        if (header.acceptStat != vxi11::AcceptStat::success)
            throw VisaError(VI_ERROR_IO, "the instrument refused the call");
        result_.assign(reply.value.result.begin(), reply.value.result.end());
        return;
    }
}

}  // namespace kqvisa
