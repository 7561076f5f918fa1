/*
 * Listens on a port of its own for device_intr_srq calls and counts each one as a service request.
 * The constructor binds the listener and then starts a thread in serve(). That thread accepts
 * connections one at a time, drops those not from the device's address, and passes the rest to
 * serveConnection to decode RPC records. Each matching call raises requests_ under mutex_ and
 * wakes takeRequest. Both poll loops also watch the wake_ pipe, so the destructor can stop the
 * thread before it closes the descriptors.
 */
#include "interrupt_channel.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "visa_error.h"
#include "vxi11/programs.h"
#include "vxi11/record_marking.h"
#include "vxi11/rpc.h"

namespace kqvisa {

namespace {

// A device_intr_srq call: the RPC header and a handle of at most 40 bytes.
constexpr std::size_t kMaxInterruptRecord = vxi11::kMaxCallHeaderSize + 64;
// More queued requests than anyone waits for are not kept apart.
constexpr std::size_t kMaxQueuedRequests = 1024;

}  // namespace

namespace {

// Only the address is compared, not the port, because the device connects from a port of its own
// choosing.
bool sameHost(const sockaddr_storage& peer, const HostAddress& device) {
    // A peer of another family, for example IPv6 against an IPv4 device address, never matches.
    if (peer.ss_family != device.family()) return false;
    if (peer.ss_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr,
                           &reinterpret_cast<const sockaddr_in6*>(&device.storage)->sin6_addr,
                           sizeof(in6_addr)) == 0;
    return reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in*>(&device.storage)->sin_addr.s_addr;
}

}  // namespace

InterruptChannel::InterruptChannel(const HostAddress& local, const HostAddress& device) : device_(device) {
    // The socket takes the family of `local` so that the bind below with that address can succeed.
    listener_ = ::socket(local.family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        // When only pipe2 fails, the socket already made is closed before throwing.
        if (listener_ >= 0) ::close(listener_);
        throw VisaError(VI_ERROR_SYSTEM_ERROR, "no socket for the interrupt channel");
    }
    // Port 0 lets the kernel pick a free port; getsockname reads the chosen one back.
    const HostAddress any = local.withPort(0);
    HostAddress bound;
    // getsockname needs the buffer size on input and overwrites it with the actual length.
    bound.length = sizeof bound.storage;
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&any.storage), any.length) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound.storage), &bound.length) != 0) {
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
        throw VisaError(VI_ERROR_SYSTEM_ERROR, "no port for the interrupt channel");
    }
    port_ =
        ntohs(bound.family() == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&bound.storage)->sin6_port
                                         : reinterpret_cast<const sockaddr_in*>(&bound.storage)->sin_port);
    // The thread starts last, after every member it reads has been set.
    thread_ = std::thread([this] { serve(); });
}

InterruptChannel::~InterruptChannel() {
    const char stop = 0;
    // Any byte works; the write is retried on EINTR so that the poll in the thread is sure to see
    // POLLIN.
    while (::write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    // The join comes before the closes, so the thread never polls a descriptor that has been
    // closed.
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void InterruptChannel::serve() {
    for (;;) {
        pollfd polled[2] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        if (::poll(polled, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A wake takes priority over pending connections; any event on the pipe, errors included,
        // ends the loop.
        if (polled[0].revents != 0) return;
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        const int connection =
            ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // While one connection is served, further connections wait in the backlog of 4 until it
        // ends.
        if (sameHost(peer, device_)) serveConnection(connection);
        ::close(connection);
    }
}

void InterruptChannel::serveConnection(int connection) {
    vxi11::RecordDecoder records(kMaxInterruptRecord);
    std::vector<std::uint8_t> chunk(4096);
    for (;;) {
        pollfd polled[2] = {{wake_[0], POLLIN, 0}, {connection, POLLIN, 0}};
        if (::poll(polled, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (polled[0].revents != 0) return;
        // A count of 0 means the device closed the connection, which ends serving it.
        const ssize_t count = ::recv(connection, chunk.data(), chunk.size(), 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        std::span<const std::uint8_t> bytes(chunk.data(), static_cast<std::size_t>(count));
        // One recv may hold several records, or only part of one, so the bytes are fed until used
        // up or a record is left incomplete.
        while (!bytes.empty()) {
            const auto progress = records.feed(bytes);
            bytes = bytes.subspan(progress.used);
            if (progress.status == vxi11::RecordStatus::incomplete) break;
            // Any status other than complete or incomplete ends the whole connection.
            if (progress.status != vxi11::RecordStatus::complete) return;
            const std::vector<std::uint8_t> record = records.takeRecord();
            const auto call = vxi11::decodeCall(record);
            // device_intr_srq has no result: the device waits for none, so none is sent.
            if (!call.ok() || call.value.header.prog != vxi11::kDeviceIntrProgram ||
                call.value.header.proc != static_cast<std::uint32_t>(vxi11::IntrProcedure::device_intr_srq))
                continue;
            std::lock_guard lock(mutex_);
            // Past the cap the count stops growing, but waiters are still woken.
            if (requests_ < kMaxQueuedRequests) ++requests_;
            requested_.notify_all();
        }
    }
}

// Each true return uses up one queued request; three calls received mean three returns without
// waiting.
bool InterruptChannel::takeRequest(const kqsim::Deadline& deadline) {
    std::unique_lock lock(mutex_);
    const auto queued = [this] { return requests_ > 0; };
    if (deadline) {
        if (!requested_.wait_until(lock, *deadline, queued)) return false;
    } else {
        requested_.wait(lock, queued);
    }
    // Under the lock the predicate guarantees requests_ > 0 here, so this decrement cannot wrap.
    --requests_;
    return true;
}

void InterruptChannel::discardRequests() {
    std::lock_guard lock(mutex_);
    // Calls received after this line count again from zero.
    requests_ = 0;
}

}  // namespace kqvisa
