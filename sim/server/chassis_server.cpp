/*
 * Serves the mainframe to local programs over a Unix stream socket, from one thread that polls the
 * stop descriptor, the listener, every client and an optional alongside server in each turn. Bytes
 * received go into a per-client input buffer, are cut into frames and handed to ChassisService
 * (or, for ShareMemory, turn a passed memory file into the client's shared memory), and each
 * answer is queued as a frame carrying the request's sequence, to be sent as the socket takes it.
 * A request the service cannot answer yet leaves its client waiting: that frame stays unread and
 * is offered again each turn until it is answered or its deadline passes. listen() must succeed
 * before run().
 */
#include "chassis_server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace kqsim {

namespace {

using protocol::FrameCut;
using protocol::FrameHeader;
using protocol::MessageType;
using protocol::PayloadWriter;
using Clock = std::chrono::steady_clock;

// The most the input buffer grows by for one recvmsg; a buffer left larger than this is dropped
// once it has been read out.
constexpr std::size_t kReceiveChunk = 256 * 1024;
// Files a program may pass with one receive; more are closed by the system.
constexpr std::size_t kMostPassedFiles = 4;
// At most one whole frame waits unhandled, so a client cannot make the server hoard its bytes.
constexpr std::size_t kInputLimit = sizeof(FrameHeader) + protocol::kMaxPayload;
// A client whose answers pile up to this is not served further until it takes them.
constexpr std::size_t kOutputLimit = protocol::kMaxPayload;
// Out of descriptors and without a spare one, the listener rests this long before trying again.
constexpr std::chrono::milliseconds kAcceptPause{250};

void log(const std::string& text) { std::cerr << "kq7120-chassis: " << text << '\n'; }

// A descriptor kept open in reserve: when accept fails for want of descriptors, closing it frees
// one to take the waiting connection and turn it away.
FileDescriptor spareDescriptor() { return FileDescriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

}  // namespace

ChassisServer::ChassisServer(std::shared_ptr<Mainframe> mainframe) : service_(std::move(mainframe)) {}

// Only a server whose listen() succeeded removes the socket file.
ChassisServer::~ChassisServer() {
    if (listener_.valid()) ::unlink(socketPath_.c_str());
}

bool ChassisServer::listen(const std::string& socketPath, std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, so its size minus one is the longest path
    // taken.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        error = "the socket path is empty or longer than " + std::to_string(sizeof address.sun_path - 1) +
                " bytes";
        return false;
    }
    const std::filesystem::path folder = std::filesystem::path(socketPath).parent_path();
    if (!ensurePrivateFolder(folder.empty() ? "." : folder.string(), error)) return false;

    struct stat existing {};
    // An existing socket file that no server answers at is removed so that bind can take the path
    // again; a file of any other kind is never removed.
    if (::lstat(socketPath.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            error = socketPath + " exists and is not a socket";
            return false;
        }
        std::string ignored;
        if (connectUnixSocket(socketPath, 1, ignored)) {
            error = "another chassis server already answers at " + socketPath;
            return false;
        }
        ::unlink(socketPath.c_str());  // left behind by a server that did not stop cleanly
    }

    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Non-blocking, so the accept loop ends with EAGAIN once no connection is waiting.
    FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.valid() ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = "cannot create the socket " + socketPath + ": " + std::strerror(errno);
        return false;
    }
    ::chmod(socketPath.c_str(), 0600);
    if (::listen(listener.get(), SOMAXCONN) != 0) {
        error = "cannot listen on " + socketPath + ": " + std::strerror(errno);
        ::unlink(socketPath.c_str());
        return false;
    }
    // State is set only once every step has succeeded, so a server whose listen() failed has no
    // listener, and its destructor unlinks nothing.
    listener_ = std::move(listener);
    spare_ = spareDescriptor();
    socketPath_ = socketPath;
    return true;
}

// Index 0 of the poll set is the stop descriptor, index 1 the listener, then one entry per client
// in polledClients order, then the alongside server's descriptors from alongsideFirst on. Any
// event on stopFd ends the loop.
void ChassisServer::run(int stopFd) {
    std::vector<pollfd> polled;
    std::vector<std::uint64_t> polledClients;
    std::vector<std::uint64_t> waitingClients;
    for (;;) {
        if (acceptPausedUntil_ && Clock::now() >= *acceptPausedUntil_) acceptPausedUntil_.reset();
        polled.assign(
            {{stopFd, POLLIN, 0}, {listener_.get(), static_cast<short>(acceptPausedUntil_ ? 0 : POLLIN), 0}});
        polledClients.clear();
        for (const auto& [id, client] : clients_) {
            short events = 0;
            // A client that is closing, has hung up, or has a full input buffer is not read, which
            // holds a program back until its earlier frames are handled.
            if (!client.closing && !client.peerClosed && client.inputLength < kInputLimit) events |= POLLIN;
            if (!client.output.empty()) events |= POLLOUT;
            polled.push_back({client.socket.get(), events, 0});
            polledClients.push_back(id);
        }
        const std::size_t alongsideFirst = polled.size();
        if (alongside_ != nullptr) alongside_->addPolled(polled);
        if (readyWait_.wait(polled, pollTimeout()) < 0) {
            if (errno == EINTR) continue;
            log(std::string("poll failed: ") + std::strerror(errno));
            return;
        }
        if (polled[0].revents != 0) return;
        if ((polled[1].revents & POLLIN) != 0) accept();
        for (std::size_t i = 0; i < polledClients.size(); ++i) {
            const short events = polled[i + 2].revents;
            if (events == 0) continue;
            // Clients are looked up by id, since one may have been removed since the poll set was
            // built.
            const auto found = clients_.find(polledClients[i]);
            if (found == clients_.end()) continue;
            Client& client = found->second;
            // Sending first can bring the output below kOutputLimit, so serve() may handle frames
            // that were held back.
            if ((events & POLLOUT) != 0) flush(client);
            if ((events & POLLIN) != 0) receive(client);
            if ((events & (POLLHUP | POLLERR)) != 0) client.peerClosed = true;
            serve(client);
            // A closing client stays until its last answer, such as the error that explains the
            // closing, has been sent.
            if (client.peerClosed || (client.closing && client.output.empty())) disconnect(client.id);
        }
        if (alongside_ != nullptr) {
            alongside_->handlePolled(std::span(polled).subspan(alongsideFirst));
            alongside_->afterTurn();
        }
        // A lock may have gone meanwhile, or a wait for one be over.
        waitingClients.clear();
        // Ids are gathered first because disconnect() erases from clients_ while serving them.
        for (const auto& [id, client] : clients_) {
            if (client.waiting) waitingClients.push_back(id);
        }
        for (const std::uint64_t id : waitingClients) {
            const auto found = clients_.find(id);
            if (found == clients_.end()) continue;
            serve(found->second);
            if (found->second.peerClosed) disconnect(id);
        }
    }
}

// Sleeps until the soonest of the end of an accept pause, the alongside server's next wake and
// each waiting client's deadline; -1 sleeps until a descriptor is ready. Rounding up keeps the
// loop from waking just short of a deadline: 2.3 ms left gives 3.
int ChassisServer::pollTimeout() const {
    std::optional<Clock::time_point> wake = acceptPausedUntil_;
    if (alongside_ != nullptr) {
        if (const auto other = alongside_->nextWake()) wake = wake ? std::min(*wake, *other) : *other;
    }
    for (const auto& [id, client] : clients_) {
        if (client.waiting && client.waitUntil)
            wake = wake ? std::min(*wake, *client.waitUntil) : *client.waitUntil;
    }
    if (!wake) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Takes every waiting connection until accept4 reports none left (EAGAIN) or fails otherwise.
void ChassisServer::accept() {
    for (;;) {
        FileDescriptor socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!socket.valid()) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE) outOfDescriptors(errno);
            return;
        }
        // A successful accept means descriptors are to be had again, so a later shortage is logged
        // again.
        reportedOutOfDescriptors_ = false;
        std::string error;
        // A socket that is refused or turned away closes when `socket` goes out of scope at the
        // end of this pass.
        if (!peerIsUser(socket.get(), ::geteuid(), error)) {
            log("refused a connection: " + error);
            continue;
        }
        if (clients_.size() >= kMaxConnections) {
            // Logged once until a disconnect brings the count below kMaxConnections.
            if (!reportedFull_)
                log("serving " + std::to_string(kMaxConnections) + " connections; turning more away");
            reportedFull_ = true;
            turnAway(std::move(socket),
                     "it serves " + std::to_string(kMaxConnections) + " connections, as many as it takes");
            continue;
        }
        // Room for a whole frame, so a full FIFO block comes in without waiting for the server.
        const int bufferBytes = static_cast<int>(2 * protocol::kMaxPayload);
        setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
        Client client;
        // Ids start at 1 and grow by one each, so no two connections of this server share one.
        client.id = ++lastClientId_;
        client.socket = std::move(socket);
        // The service knows the program before any of its frames arrive.
        service_.addProgram(client.id);
        log("program " + std::to_string(client.id) + " connected");
        clients_.emplace(client.id, std::move(client));
    }
}

void ChassisServer::outOfDescriptors(int error) {
    if (!reportedOutOfDescriptors_) {
        log(std::string("out of file descriptors (") + std::strerror(error) +
            "); turning new connections away until some close");
        reportedOutOfDescriptors_ = true;
    }
    // The waiting connection keeps the listener readable: take it with the spare descriptor and
    // say why, rather than leave the program waiting and this loop spinning.
    if (spare_.valid()) {
        // Freeing the spare descriptor lets accept4 take the connection; the spare is then opened
        // again. If that fails, accepting pauses for kAcceptPause so the listener does not spin
        // the loop.
        spare_.reset();
        FileDescriptor socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (socket.valid()) turnAway(std::move(socket), "it has run out of file descriptors");
        spare_ = spareDescriptor();
    }
    if (!spare_.valid()) acceptPausedUntil_ = Clock::now() + kAcceptPause;
}

// Sends a Busy frame whose payload is the reason text; the connection closes when `socket` goes
// out of scope on return.
void ChassisServer::turnAway(FileDescriptor socket, const std::string& reason) {
    const std::vector<char> payload = PayloadWriter().putText(reason).take();
    FrameHeader header;
    header.type = static_cast<std::uint16_t>(MessageType::Busy);
    header.length = static_cast<std::uint32_t>(payload.size());
    std::string frame(reinterpret_cast<const char*>(&header), sizeof header);
    frame.append(payload.data(), payload.size());
    // A fresh socket takes a frame this small at once; if not, the program sees the connection close.
    [[maybe_unused]] const ssize_t sent = ::send(socket.get(), frame.data(), frame.size(), MSG_NOSIGNAL);
}

// Reads until the input holds kInputLimit bytes, the socket has nothing more, or the peer has
// gone; returns the bytes received in this call. When less room than kReceiveChunk is left, only
// what fits is asked for.
std::size_t ChassisServer::receive(Client& client) {
    std::size_t total = 0;
    while (client.inputLength < kInputLimit) {
        const std::size_t wanted = std::min(kReceiveChunk, kInputLimit - client.inputLength);
        if (client.input.size() < client.inputLength + wanted)
            client.input.resize(client.inputLength + wanted);
        iovec part{client.input.data() + client.inputLength, wanted};
        // Room for kMostPassedFiles descriptors; MSG_CMSG_CLOEXEC keeps them from being inherited
        // by programs this process runs.
        alignas(cmsghdr) std::array<char, CMSG_SPACE(kMostPassedFiles * sizeof(int))> control;
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        const ssize_t received = ::recvmsg(client.socket.get(), &message, MSG_CMSG_CLOEXEC);
        keepPassedFile(client, message);
        if (received > 0) {
            client.inputLength += static_cast<std::size_t>(received);
            total += static_cast<std::size_t>(received);
            // Less than asked for: the socket had no more just now, so no call is spent to hear it.
            if (static_cast<std::size_t>(received) < wanted) break;
            continue;
        }
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (received < 0 && errno == EINTR) continue;
        // A zero result is the end of the stream.
        client.peerClosed = true;  // end of stream or a failed socket
        break;
    }
    return total;
}

// Keeps the first descriptor received while the client holds none; every other one is wrapped in
// `file` and closed when it goes out of scope. The count comes from the message's length less its
// header.
void ChassisServer::keepPassedFile(Client& client, msghdr& message) {
    if (message.msg_controllen == 0) return;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            FileDescriptor file(fd);
            if (!client.passedFile.valid()) client.passedFile = std::move(file);
        }
    }
}

// The payload is a 64-bit size; the memory file itself must have come with a receive that began
// before the frame was handled. The passed file is given up whatever happens, so a file serves one
// request; success replaces any earlier shared memory and answers Ok, failure answers Error with
// the reason.
ChassisService::Outcome ChassisServer::shareMemory(Client& client, std::string_view payload) {
    protocol::PayloadReader request(payload);
    const auto size = request.get<std::uint64_t>();
    std::string error = "a request to share memory cut short";
    std::optional<SharedMemory> memory;
    if (!request.ok()) {
    } else if (!client.passedFile.valid()) {
        error = "no memory file came with the request to share it";
    } else {
        memory = SharedMemory::adopt(std::move(client.passedFile), static_cast<std::size_t>(size),
                                     protocol::kMaxSharedMemory, error);
    }
    client.passedFile.reset();
    if (!memory) {
        log("program " + std::to_string(client.id) + " offered memory the server does not take: " + error);
        return {ChassisService::Outcome::Kind::Answer,
                MessageType::Error,
                PayloadWriter().putText(error).take(),
                {}};
    }
    client.sharedMemory = std::move(memory);
    return {ChassisService::Outcome::Kind::Answer, MessageType::Ok, {}, {}};
}

// MSG_NOSIGNAL makes a vanished peer a failed send (EPIPE) rather than a SIGPIPE. Partial sends
// drop what went and try again with the rest.
void ChassisServer::flush(Client& client) {
    while (!client.output.empty() && !client.peerClosed) {
        const ssize_t sent =
            ::send(client.socket.get(), client.output.data(), client.output.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            client.output.erase(0, static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (sent < 0 && errno == EINTR) continue;
        client.peerClosed = true;
    }
    // Nobody is left to read them.
    if (client.peerClosed) client.output.clear();
}

// Repeats while frames are handled, since sending may free output room for more. A program that
// has hung up is no longer polled for input, so what is still in its socket is read here instead.
void ChassisServer::serve(Client& client) {
    for (;;) {
        const std::size_t handled = handleFrames(client);
        flush(client);
        // A program that has gone may have left more requests than were read: they run too.
        const std::size_t received =
            client.peerClosed && !client.waiting && !client.closing ? receive(client) : 0;
        if (handled == 0 && received == 0) return;
    }
}

// Handles frames from the front of the input until one is incomplete or bad, a request must wait,
// the client is closing, or kOutputLimit bytes of answers are queued. Returns the number of frames
// answered.
std::size_t ChassisServer::handleFrames(Client& client) {
    std::size_t handled = 0;
    std::size_t used = 0;
    const Clock::time_point now = Clock::now();
    while (!client.closing && client.output.size() < kOutputLimit) {
        const FrameCut cut = protocol::cutFrame({client.input.data() + used, client.inputLength - used});
        if (cut.kind == FrameCut::Kind::Incomplete) break;
        if (cut.kind == FrameCut::Kind::Bad) {
            const std::string reason = protocol::describe(cut.fault);
            log("program " + std::to_string(client.id) + " sent garbage (" + reason +
                "); closing its connection");
            answer(client, MessageType::Error, PayloadWriter().putText(reason).take(), cut.header.sequence);
            client.closing = true;
            break;
        }
        const auto type = static_cast<MessageType>(cut.header.type);
        // The service is told whether this waiting client's deadline has already passed.
        const bool waitOver = client.waiting && client.waitUntil && now >= *client.waitUntil;
        ChassisService::Outcome outcome;
        try {
            if (type == MessageType::ShareMemory)
                outcome = shareMemory(client, cut.payload);
            else
                outcome = service_.handle(
                    client.id, type, cut.payload, waitOver,
                    client.sharedMemory ? client.sharedMemory->bytes() : std::span<std::byte>());
        } catch (const std::exception& failure) {
            // A failure inside the service becomes an Error answer to that request; the frame
            // counts as handled and the connection stays.
            outcome = {ChassisService::Outcome::Kind::Answer,
                       MessageType::Error,
                       PayloadWriter().putText(failure.what()).take(),
                       {}};
        }
        // A waiting frame is not taken from the input, so it is offered again next time. Waiting
        // is answered, and the deadline set, only when the wait begins; without outcome.wait the
        // wait has no deadline.
        if (outcome.kind == ChassisService::Outcome::Kind::Wait) {
            if (!client.waiting) {
                client.waiting = true;
                client.waitUntil = outcome.wait ? Deadline(now + *outcome.wait) : std::nullopt;
                answer(client, MessageType::Waiting, {}, cut.header.sequence);
            }
            break;
        }
        client.waiting = false;
        used += cut.size;
        ++handled;
        answer(client, outcome.type, outcome.payload, cut.header.sequence);
        // After the answer to a refused request, no further frame is handled; the connection
        // closes once its output is sent.
        if (outcome.kind == ChassisService::Outcome::Kind::Refuse) {
            log("program " + std::to_string(client.id) + " sent garbage; closing its connection");
            client.closing = true;
        }
    }
    if (used > 0) {
        // Handled frames are dropped from the front at once, moving the unread bytes to the start.
        std::memmove(client.input.data(), client.input.data() + used, client.inputLength - used);
        client.inputLength -= used;
    }
    // A large frame's room goes back once it is handled.
    if (client.inputLength == 0 && client.input.size() > kReceiveChunk)
        std::vector<char>().swap(client.input);
    return handled;
}

// The answer carries the request's sequence so the program can match it; flush() sends it later.
void ChassisServer::answer(Client& client, MessageType type, const std::vector<char>& payload,
                           std::uint32_t sequence) {
    FrameHeader header;
    header.type = static_cast<std::uint16_t>(type);
    header.length = static_cast<std::uint32_t>(payload.size());
    header.sequence = sequence;
    client.output.append(reinterpret_cast<const char*>(&header), sizeof header);
    client.output.append(payload.data(), payload.size());
}

// Erasing the client closes its socket. Once below kMaxConnections again, the next time the server
// is full is logged again.
void ChassisServer::disconnect(std::uint64_t clientId) {
    service_.removeProgram(clientId);
    clients_.erase(clientId);
    if (clients_.size() < kMaxConnections) reportedFull_ = false;
    log("program " + std::to_string(clientId) + " disconnected");
}

}  // namespace kqsim
