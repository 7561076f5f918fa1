// One connection to the chassis server: requests and their answers, one at a time. A program has
// one for its view of the chassis (the resource search, the output monitor) and one per open
// session, so the server tells sessions apart by their connections: a session's locks, its unread
// reply and its half-written message are its connection's.
//
// The server is trusted only when no other user can have put it there: its socket's folder belongs
// to this user and nobody else may write to it, and the process listening runs as this user.
//
// Every call is bounded by the caller's deadline; one the server does not answer in time gives
// ChassisTimeout and leaves the connection usable, its late answer dropped by its sequence number.
// A request never goes out in part: what a timeout left unsent of a frame goes before the next.
// After fork() the child's first call connects anew: it never reads the parent's answers, and the
// parent's server-side state (locks, replies) stays the parent's.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "chassis_protocol.h"
#include "kqsim/chassis_config.h"
#include "kqsim/deadline.h"
#include "kqsim/mainframe.h"
#include "kqsim/ready_wait.h"
#include "shared_memory.h"
#include "unix_socket.h"

namespace kqsim {

struct ConnectFailure {
    enum class Kind { NoAnswer, Untrusted, Busy } kind = Kind::NoAnswer;
    std::string reason;
};

class ChassisConnection {
public:
    // Connects, checks that the server can be trusted and asks what it serves; nothing, with why in
    // `failure`, when it is not trusted, turns the connection away or does not answer as a chassis
    // server of this version.
    static std::shared_ptr<ChassisConnection> open(const std::string& socketPath, ConnectFailure& failure);
    // Closes the connection and waits (at most kShortestWait) until the server has seen it close, so
    // the session's locks are gone when a viClose returns. A child after fork() only lets go of its
    // copy: the connection stays the parent's.
    ~ChassisConnection();
    ChassisConnection(const ChassisConnection&) = delete;
    ChassisConnection& operator=(const ChassisConnection&) = delete;

    const std::string& socketPath() const { return socketPath_; }
    Interface interface() const { return interface_; }
    // The served modules, in the server's order, without instruments.
    const std::vector<MountedModule>& modules() const { return modules_; }

    // Sends one request (`payload`, then `extra` bytes) and returns the answer's payload. Waits for
    // the answer until `deadline` (at least kShortestWait, since a local server's round trip is not
    // what a caller's timeout is about), longer once the server says it waits for a lock. Throws
    // ChassisTimeout past it, ChassisConnectionLost when the server is gone or answers garbage,
    // ChassisServerError when it refused the request, ModuleLocked when another program's lock
    // kept the module. AnswerTime::Later for a request the server takes a while over (the traces of
    // a playing module): its answer is waited for asleep, not looked for first.
    enum class AnswerTime { Soon, Later };
    std::vector<char> call(protocol::MessageType type, const std::vector<char>& payload,
                           std::string_view extra, const Deadline& deadline,
                           AnswerTime answerTime = AnswerTime::Soon);

    // The memory this connection shares with the server for block moves, made and passed on first
    // use (bounded by `deadline`); nothing when the system or the server does not take part, and
    // block moves then carry their words in their frames. The caller owns the connection's traffic
    // until its move's answer has come.
    SharedMemory* sharedMemory(const Deadline& deadline);
    // A move through the shared memory whose answer did not come may still be carried out when the
    // server resumes: the memory stays with it as it is, and the next move shares new memory.
    void abandonSharedMemory();

    // False once the server has gone or closed the connection, or in a child process after fork()
    // (which makes a connection of its own). Never waits.
    bool usable() const;
    // Counts the connections this object has made: it moves when a child process connects anew,
    // and whatever was known about the server's state goes with it.
    std::uint64_t generation() const;

    static constexpr std::chrono::milliseconds kShortestWait{1000};

private:
    ChassisConnection(FileDescriptor socket, std::string socketPath);
    // With the mutex held.
    bool hello(ConnectFailure& failure);
    // `passedFile`, when valid, goes with the frame's bytes (SCM_RIGHTS).
    std::vector<char> exchange(protocol::MessageType type, const std::vector<char>& payload,
                               std::string_view extra, const Deadline& deadline, int passedFile = -1);
    void sendFrame(const protocol::FrameHeader& header, const std::vector<char>& payload,
                   std::string_view extra, const Deadline& answerBy, int passedFile);
    void shareMemory(const Deadline& deadline);
    bool flushUnsent(const Deadline& answerBy);
    std::vector<char> awaitAnswer(std::uint32_t sequence, const Deadline& deadline, Deadline answerBy);
    // Waits for `events` on the socket until `until`; false when it passed first.
    bool waitFor(short events, const Deadline& until);
    std::string_view receivedBytes() const { return {received_.data(), receivedLength_}; }
    // Receives what the socket has, at least room for `wanted` bytes; the count, 0 at its end, or -1.
    ssize_t receiveSome(std::size_t wanted);
    // Receives up to `wanted` bytes once some come: the count, 0 at the end of the stream, -1 on a
    // failure; nothing when `until` passed first.
    std::optional<ssize_t> receiveBy(std::size_t wanted, const Deadline& until);
    void consumeReceived(std::size_t count);
    void connectAgainInChild();
    [[noreturn]] void failWhileSending();
    [[noreturn]] void turnedAway(std::string_view reason);
    [[noreturn]] void fail(const std::string& reason);
    std::string gone() const;

    mutable std::mutex mutex_;
    FileDescriptor socket_;
    std::string socketPath_;
    pid_t process_;
    std::uint64_t generation_ = 1;
    bool lost_ = false;
    std::uint32_t lastSequence_ = 0;
    std::string unsent_;  // the rest of a frame a timeout cut short
    // Bytes of answers not yet taken: received_[0, receivedLength_). Grown, so it is not cleared
    // again for every answer.
    std::vector<char> received_;
    std::size_t receivedLength_ = 0;
    Interface interface_ = Interface::Vxi;
    std::vector<MountedModule> modules_;
    std::optional<SharedMemory> shared_;
    bool sharingRefused_ = false;  // the system or the server did not take part: not tried again
    ReadyWait answerWait_;
};

}  // namespace kqsim
