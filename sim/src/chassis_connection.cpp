/*
 * Client end of a Unix-socket link to a chassis server. open connects only after checking that the
 * socket's folder and the server pass ownership checks for the effective user, then sends Hello
 * and records the interface and the mounted modules from the answer. Under mutex_, each request is
 * sent as a frame with a new sequence number, and awaitAnswer reads buffered frames until the one
 * with that number arrives; frames with other numbers are dropped. Fatal failures set lost_, close
 * the socket and throw. A timeout in the middle of a frame keeps its rest in unsent_ to be sent
 * before the next request. In a forked child, the next call connects again and requires the same
 * modules.
 */
#include "chassis_connection.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "kqsim/chassis_link.h"
#include "kqsim/module_lock.h"

namespace kqsim {

namespace {

using protocol::FrameCut;
using protocol::FrameHeader;
using protocol::MessageType;

// How long a server may take to take a connection and say what it serves.
constexpr int kHelloWaitSeconds = 2;
// Once the server says a request waits for a lock, it answers when the caller's deadline has
// passed; this is how late that answer may come on a busy machine.
constexpr std::chrono::seconds kLockAnswerGrace{5};
// The read size used before a frame header has arrived.
constexpr std::size_t kReceiveChunk = 64 * 1024;

// The memory a connection shares for block moves: a whole FIFO block and more.
constexpr std::size_t kSharedMemoryBytes = protocol::kMaxSharedMemory;

// A socket whose server no other user can have put there, connected; nothing with why otherwise.
std::optional<FileDescriptor> connectTrusted(const std::string& socketPath, ConnectFailure& failure) {
    // An empty parent means a socket name in the current directory.
    const std::filesystem::path parent = std::filesystem::path(socketPath).parent_path();
    const std::string folder = parent.empty() ? "." : parent.string();
    struct stat status {};
    // Only a missing folder is reported as no answer; other stat failures go on to onlyUserWrites.
    if (::stat(folder.c_str(), &status) != 0 && errno == ENOENT) {
        failure = {ConnectFailure::Kind::NoAnswer, "there is no folder " + folder};
        return std::nullopt;
    }
    std::string error;
    // The folder has to pass onlyUserWrites for the effective user before any connection is tried.
    if (!onlyUserWrites(folder, ::geteuid(), error)) {
        failure = {ConnectFailure::Kind::Untrusted, error};
        return std::nullopt;
    }
    auto socket = connectUnixSocket(socketPath, kHelloWaitSeconds, error);
    if (!socket) {
        failure = {ConnectFailure::Kind::NoAnswer, error};
        return std::nullopt;
    }
    // The connected peer then has to pass peerIsUser for the same effective user.
    if (!peerIsUser(socket->get(), ::geteuid(), error)) {
        failure = {ConnectFailure::Kind::Untrusted, error};
        return std::nullopt;
    }
    ::fcntl(socket->get(), F_SETFL, ::fcntl(socket->get(), F_GETFL) | O_NONBLOCK);
    // Room for a whole frame where the system allows it, so a FIFO block goes out in few writes.
    const int bufferBytes = static_cast<int>(2 * protocol::kMaxPayload);
    // The result is not checked: the system may cap the size, and sending works with its default.
    setsockopt(socket->get(), SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    return socket;
}

bool sameModules(const std::vector<MountedModule>& first, const std::vector<MountedModule>& second) {
    // Lengths must match, and kind, logical address and interface number must agree in order; slot
    // and identity codes are not compared.
    return std::equal(first.begin(), first.end(), second.begin(), second.end(),
                      [](const MountedModule& a, const MountedModule& b) {
                          return a.config.kind == b.config.kind &&
                                 a.config.logicalAddress == b.config.logicalAddress &&
                                 a.config.interfaceNumber == b.config.interfaceNumber;
                      });
}

std::string textOf(std::string_view payload) {
    protocol::PayloadReader reader(payload);
    std::string text = reader.getText();
    // Falls back to a fixed text when the payload is too short to hold one.
    return reader.ok() ? text : std::string("no reason given");
}

}  // namespace

std::string defaultServerSocket() {
    // Uses XDG_RUNTIME_DIR when it is set and not empty, otherwise /tmp/kq7120-sim-<uid>.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::filesystem::path folder =
        runtime != nullptr && *runtime != '\0'
            ? std::filesystem::path(runtime) / "kq7120-sim"
            : std::filesystem::path("/tmp") / ("kq7120-sim-" + std::to_string(getuid()));
    return (folder / "chassis.sock").string();
}

ChassisConnection::ChassisConnection(FileDescriptor socket, std::string socketPath)
    : socket_(std::move(socket)), socketPath_(std::move(socketPath)), process_(::getpid()) {}

ChassisConnection::~ChassisConnection() {
    // A forked child leaves the inherited socket alone, so the parent's connection is not
    // half-closed under it.
    if (!socket_.valid() || process_ != ::getpid()) return;
    if (::shutdown(socket_.get(), SHUT_WR) != 0) return;
    // The server carries out what it has, closes its end, and the socket reads its end.
    const Deadline until = deadlineAfter(kShortestWait);
    std::array<char, 512> discarded;
    while (waitFor(POLLIN, until)) {
        const ssize_t count = ::recv(socket_.get(), discarded.data(), discarded.size(), MSG_DONTWAIT);
        // The loop ends when the server closes (count 0) or on a hard error; EINTR and EAGAIN go
        // round again until the kShortestWait deadline.
        if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return;
    }
}

std::shared_ptr<ChassisConnection> ChassisConnection::open(const std::string& socketPath,
                                                           ConnectFailure& failure) {
    auto socket = connectTrusted(socketPath, failure);
    if (!socket) return nullptr;
    std::shared_ptr<ChassisConnection> connection(new ChassisConnection(std::move(*socket), socketPath));
    // exchange runs with mutex_ held, as it does from call.
    std::lock_guard lock(connection->mutex_);
    if (!connection->hello(failure)) return nullptr;
    return connection;
}

bool ChassisConnection::hello(ConnectFailure& failure) {
    try {
        const std::vector<char> answer =
            exchange(MessageType::Hello, {}, {}, deadlineAfter(std::chrono::seconds(kHelloWaitSeconds)));
        protocol::PayloadReader reader({answer.data(), answer.size()});
        // A 1 means GPIB-VXI; any other byte means VXI.
        interface_ = reader.get<std::uint8_t>() == 1 ? Interface::GpibVxi : Interface::Vxi;
        const auto count = reader.get<std::uint16_t>();
        modules_.clear();
        // The loop stops once reader.ok() turns false, and the check after it reports the list as
        // cut short.
        for (std::uint16_t i = 0; i < count && reader.ok(); ++i) {
            MountedModule module;
            const auto kind = reader.get<std::uint8_t>();
            // Kind byte 1 is KQ7110, 2 is foreign, and any other value is KQ7120.
            module.config.kind = kind == 1   ? ModuleKind::KQ7110
                                 : kind == 2 ? ModuleKind::Foreign
                                             : ModuleKind::KQ7120;
            module.config.logicalAddress = reader.get<std::uint16_t>();
            module.config.slot = reader.get<std::uint16_t>();
            module.config.interfaceNumber = reader.get<std::uint16_t>();
            module.manufacturerId = reader.get<std::uint16_t>();
            module.modelCode = reader.get<std::uint16_t>();
            module.config.manufacturerId = module.manufacturerId;
            module.config.modelCode = module.modelCode;
            module.config.idnModel = reader.getText();
            modules_.push_back(std::move(module));
        }
        if (!reader.ok()) {
            failure = {ConnectFailure::Kind::NoAnswer,
                       "the server's description of its chassis is cut short"};
            return false;
        }
        return true;
    } catch (const ChassisServerBusy& busy) {
        failure = {ConnectFailure::Kind::Busy, busy.what()};
    } catch (const ChassisTimeout&) {
        failure = {ConnectFailure::Kind::NoAnswer,
                   "it did not answer within " + std::to_string(kHelloWaitSeconds) + " s"};
    } catch (const std::exception& error) {
        failure = {ConnectFailure::Kind::NoAnswer, error.what()};
    }
    return false;
}

std::vector<char> ChassisConnection::call(MessageType type, const std::vector<char>& payload,
                                          std::string_view extra, const Deadline& deadline,
                                          AnswerTime answerTime) {
    std::lock_guard lock(mutex_);
    // A forked child connects again before its first request.
    if (process_ != ::getpid()) connectAgainInChild();
    if (answerTime == AnswerTime::Later) answerWait_.expectLater();
    return exchange(type, payload, extra, deadline);
}

SharedMemory* ChassisConnection::sharedMemory(const Deadline& deadline) {
    std::lock_guard lock(mutex_);
    if (process_ != ::getpid()) connectAgainInChild();
    // Sharing is tried once; after a refusal, later calls return null without asking again.
    if (!shared_ && !sharingRefused_) shareMemory(deadline);
    return shared_ ? &*shared_ : nullptr;
}

void ChassisConnection::shareMemory(const Deadline& deadline) {
    std::string error;
    std::optional<SharedMemory> memory = SharedMemory::create(kSharedMemoryBytes, error);
    if (!memory) {
        // Failing to create the memory counts as a refusal; the error text is dropped.
        sharingRefused_ = true;
        return;
    }
    const std::vector<char> payload = protocol::PayloadWriter().put<std::uint64_t>(kSharedMemoryBytes).take();
    try {
        // The memory's file descriptor travels with the request.
        exchange(MessageType::ShareMemory, payload, {}, deadline, memory->file().get());
    } catch (const ChassisServerError&) {
        sharingRefused_ = true;
        return;
    }
    shared_ = std::move(memory);
}

void ChassisConnection::abandonSharedMemory() {
    std::lock_guard lock(mutex_);
    shared_.reset();
}

std::vector<char> ChassisConnection::exchange(MessageType type, const std::vector<char>& payload,
                                              std::string_view extra, const Deadline& deadline,
                                              int passedFile) {
    // Once lost, every request throws without touching the socket.
    if (lost_) throw ChassisConnectionLost(gone());
    Deadline answerBy = deadline;
    // A deadline that has already passed is moved to kShortestWait from now, so the server still
    // gets a moment.
    if (answerBy) answerBy = std::max(*answerBy, std::chrono::steady_clock::now() + kShortestWait);
    FrameHeader header;
    header.type = static_cast<std::uint16_t>(type);
    header.length = static_cast<std::uint32_t>(payload.size() + extra.size());
    // Prefix increment, so the first request is numbered 1; the number is how the answer is
    // matched.
    header.sequence = ++lastSequence_;
    sendFrame(header, payload, extra, answerBy, passedFile);
    return awaitAnswer(header.sequence, deadline, answerBy);
}

void ChassisConnection::sendFrame(const FrameHeader& header, const std::vector<char>& payload,
                                  std::string_view extra, const Deadline& answerBy, int passedFile) {
    // Leftover bytes of an earlier frame go first so frames never interleave; if they cannot go in
    // time, nothing of this frame is sent.
    if (!flushUnsent(answerBy))
        throw ChassisTimeout("the chassis server at " + socketPath_ + " takes no requests");
    // Header, payload and extra are gathered into one sendmsg; the const_casts only satisfy iovec,
    // since sending reads the bytes.
    std::array<iovec, 3> parts{{{const_cast<FrameHeader*>(&header), sizeof header},
                                {const_cast<char*>(payload.data()), payload.size()},
                                {const_cast<char*>(extra.data()), extra.size()}}};
    std::span<iovec> left(parts);
    std::size_t sent = 0;
    // Aligned for cmsghdr and sized for one descriptor.
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    while (!left.empty()) {
        msghdr message{};
        message.msg_iov = left.data();
        message.msg_iovlen = left.size();
        if (passedFile >= 0) {
            // The descriptor goes with the first bytes that go out.
            message.msg_control = control.data();
            message.msg_controllen = control.size();
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &passedFile, sizeof(int));
        }
        // MSG_NOSIGNAL turns a closed peer into an error rather than SIGPIPE, and MSG_DONTWAIT
        // keeps each wait bounded by waitFor and answerBy.
        const ssize_t count = ::sendmsg(socket_.get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(POLLOUT, answerBy)) continue;
            // With nothing sent, a timeout leaves the stream at a frame boundary.
            if (sent == 0)
                throw ChassisTimeout("the chassis server at " + socketPath_ + " takes no requests");
            // The frame has begun: the rest must follow before anything else, whenever it can.
            for (const iovec& part : left)
                unsent_.append(static_cast<const char*>(part.iov_base), part.iov_len);
            throw ChassisTimeout("the chassis server at " + socketPath_ + " takes no requests");
        }
        // Zero bytes or any other error means the connection is gone.
        if (count <= 0) failWhileSending();
        // The descriptor is attached only until the first send succeeds.
        passedFile = -1;
        sent += static_cast<std::size_t>(count);
        auto rest = static_cast<std::size_t>(count);
        // Drops the pieces sent in full and moves into a partly sent one: with 50 bytes out of
        // pieces of 12 and 100, the first piece is dropped and the second starts 38 bytes in.
        while (!left.empty() && rest >= left.front().iov_len) {
            rest -= left.front().iov_len;
            left = left.subspan(1);
        }
        if (!left.empty()) {
            left.front().iov_base = static_cast<char*>(left.front().iov_base) + rest;
            left.front().iov_len -= rest;
        }
    }
}

bool ChassisConnection::flushUnsent(const Deadline& answerBy) {
    while (!unsent_.empty()) {
        const ssize_t count =
            ::send(socket_.get(), unsent_.data(), unsent_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Returns false at the deadline with the remaining bytes still kept for the next try.
            if (!waitFor(POLLOUT, answerBy)) return false;
            continue;
        }
        if (count <= 0) failWhileSending();
        unsent_.erase(0, static_cast<std::size_t>(count));
    }
    return true;
}

std::vector<char> ChassisConnection::awaitAnswer(std::uint32_t sequence, const Deadline& deadline,
                                                 Deadline answerBy) {
    for (;;) {
        // cutFrame reports whether the buffered bytes hold a bad frame, a whole frame, or too few
        // bytes yet.
        const FrameCut cut = protocol::cutFrame(receivedBytes());
        if (cut.kind == FrameCut::Kind::Bad) {
            fail("the chassis server at " + socketPath_ + " sent " + protocol::describe(cut.fault));
        }
        if (cut.kind == FrameCut::Kind::Whole) {
            const auto type = static_cast<MessageType>(cut.header.type);
            const std::string_view payload = cut.payload;
            std::vector<char> body(payload.begin(), payload.end());
            // The frame leaves the buffer before it is acted on, so a throw leaves the buffer at
            // the next frame.
            consumeReceived(cut.size);
            // A Busy frame ends the connection whatever its sequence number.
            if (type == MessageType::Busy) turnedAway({body.data(), body.size()});
            if (cut.header.sequence != sequence) continue;  // the late answer of a request given up on
            switch (type) {
                case MessageType::Ok:
                    return body;
                case MessageType::Waiting:
                    // The server holds the request for a lock, so the wait is stretched to the
                    // caller's deadline plus kLockAnswerGrace; with no deadline, answerBy stays as
                    // it was.
                    if (deadline) answerBy = std::max(*answerBy, *deadline + kLockAnswerGrace);
                    continue;
                case MessageType::Locked:
                    throw ModuleLocked("the module is locked by another session");
                case MessageType::Error:
                    throw ChassisServerError("the chassis server refused a request: " +
                                             textOf({body.data(), body.size()}));
                default:
                    fail("the chassis server at " + socketPath_ + " sent an unknown answer");
            }
        }
        // A large answer comes in one go once its header says how large.
        std::size_t wanted = kReceiveChunk;
        if (receivedLength_ >= sizeof(FrameHeader))
            wanted = std::max(wanted, sizeof(FrameHeader) + cut.header.length - receivedLength_);
        const std::optional<ssize_t> count = receiveBy(wanted, answerBy);
        if (!count) throw ChassisTimeout("the chassis server at " + socketPath_ + " did not answer in time");
        // Zero means the server closed; any other error returned here is fatal.
        if (*count <= 0) fail(gone());
    }
}

std::optional<ssize_t> ChassisConnection::receiveBy(std::size_t wanted, const Deadline& until) {
    // The buffer grows to take `wanted` more bytes and never shrinks.
    if (received_.size() < receivedLength_ + wanted) received_.resize(receivedLength_ + wanted);
    for (;;) {
        const int timeout = pollTimeout(until);
        // A timeout of 0 means the deadline has passed.
        if (timeout == 0) return std::nullopt;
        const ssize_t count =
            answerWait_.receive(socket_.get(), received_.data() + receivedLength_, wanted, timeout);
        if (count > 0) receivedLength_ += static_cast<std::size_t>(count);
        // Retryable errors go round again until the deadline.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        return count;
    }
}

ssize_t ChassisConnection::receiveSome(std::size_t wanted) {
    if (received_.size() < receivedLength_ + wanted) received_.resize(receivedLength_ + wanted);
    const ssize_t count = ::recv(socket_.get(), received_.data() + receivedLength_, wanted, MSG_DONTWAIT);
    if (count > 0) receivedLength_ += static_cast<std::size_t>(count);
    return count;
}

void ChassisConnection::consumeReceived(std::size_t count) {
    // Moves the unconsumed bytes to the front of the buffer.
    std::memmove(received_.data(), received_.data() + count, receivedLength_ - count);
    receivedLength_ -= count;
}

bool ChassisConnection::waitFor(short events, const Deadline& until) {
    for (;;) {
        const int timeout = pollTimeout(until);
        if (timeout == 0) return false;
        pollfd polled{socket_.get(), events, 0};
        const int ready = answerWait_.wait(std::span(&polled, 1), timeout);
        // A poll error other than EINTR counts as ready, so the socket call that follows reports
        // it.
        if (ready < 0 && errno != EINTR) return true;  // the socket operation that follows reports it
        if (ready > 0) return true;
    }
}

bool ChassisConnection::usable() const {
    std::lock_guard lock(mutex_);
    // A lost connection, or one inherited by a forked child, is never usable.
    if (lost_ || process_ != ::getpid()) return false;
    // The server never speaks unasked, so a readable socket with no bytes has been closed; bytes
    // are the late answer of a request given up on.
    char byte = 0;
    const ssize_t count = ::recv(socket_.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return count > 0 || (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

std::uint64_t ChassisConnection::generation() const {
    std::lock_guard lock(mutex_);
    // Increases each time a forked child connects again, so holders can notice that the connection
    // was remade.
    return generation_;
}

void ChassisConnection::connectAgainInChild() {
    // Closing the inherited descriptor leaves the parent's connection as it is.
    socket_.reset();
    process_ = ::getpid();
    ++generation_;
    lost_ = false;
    unsent_.clear();
    receivedLength_ = 0;
    // The parent's memory stays the parent's: this process shares its own on its first move.
    shared_.reset();
    sharingRefused_ = false;
    // The served list is saved before hello overwrites modules_, so it can be compared afterwards.
    const std::vector<MountedModule> served = modules_;
    ConnectFailure failure;
    auto socket = connectTrusted(socketPath_, failure);
    // fail throws, so nothing below runs without a new socket.
    if (!socket) fail("after fork(), this process cannot connect to the chassis server: " + failure.reason);
    socket_ = std::move(*socket);
    if (!hello(failure))
        fail("after fork(), the chassis server does not take this process: " + failure.reason);
    if (!sameModules(modules_, served))
        fail("the chassis server at " + socketPath_ + " serves another chassis now");
}

void ChassisConnection::failWhileSending() {
    // A server that turned the connection away said why before it closed it.
    while (receiveSome(kReceiveChunk) > 0) {
    }
    const FrameCut cut = protocol::cutFrame(receivedBytes());
    if (cut.kind == FrameCut::Kind::Whole && cut.header.type == static_cast<std::uint16_t>(MessageType::Busy))
        turnedAway(cut.payload);
    fail(gone());
}

void ChassisConnection::turnedAway(std::string_view reason) {
    // With lost_ set, any later request throws ChassisConnectionLost at once.
    lost_ = true;
    socket_.reset();
    throw ChassisServerBusy("the chassis server at " + socketPath_ + " is busy: " + textOf(reason));
}

void ChassisConnection::fail(const std::string& reason) {
    lost_ = true;
    socket_.reset();
    throw ChassisConnectionLost(reason);
}

std::string ChassisConnection::gone() const { return "the chassis server at " + socketPath_ + " has gone"; }

}  // namespace kqsim
