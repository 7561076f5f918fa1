// The chassis server: one simulated mainframe served to every program on a Unix domain socket.
// One thread polls every connection, so each request runs whole before the next, in the order the
// requests arrive; what a request does is the ChassisService's.
//
// Every frame a program sent is carried out, also when its connection closes right behind it.
// Every complete frame received is handled without waiting for more bytes. A request that waits
// for another program's lock holds back only its own connection's later requests. The server takes
// at most kMaxConnections connections and only from its own user; beyond that, and when it runs
// out of file descriptors, it tells a new connection it is busy and closes it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chassis_protocol.h"
#include "chassis_service.h"
#include "kqsim/deadline.h"
#include "kqsim/mainframe.h"
#include "kqsim/ready_wait.h"
#include "served_alongside.h"
#include "shared_memory.h"
#include "unix_socket.h"

namespace kqsim {

class ChassisServer {
public:
    static constexpr std::size_t kMaxConnections = 128;

    explicit ChassisServer(std::shared_ptr<Mainframe> mainframe);
    ~ChassisServer();
    ChassisServer(const ChassisServer&) = delete;
    ChassisServer& operator=(const ChassisServer&) = delete;

    // Creates the socket (its folder private to this user); false with the reason in `error`, also
    // when another server already answers there.
    bool listen(const std::string& socketPath, std::string& error);
    // Serves until `stopFd` becomes readable.
    void run(int stopFd);

    // What the requests do, for another front end of this process to use.
    ChassisService& service() { return service_; }
    // Runs `other` on this server's thread from now on, beside the socket.
    void serveAlongside(ServedAlongside& other) { alongside_ = &other; }

private:
    struct Client {
        std::uint64_t id = 0;
        FileDescriptor socket;
        std::vector<char> input;  // received bytes are input[0, inputLength)
        std::size_t inputLength = 0;
        std::string output;
        bool closing = false;     // sent garbage: close once the output has gone
        bool peerClosed = false;  // the program has gone: no more answers, what it sent still runs
        bool waiting = false;     // the first request waits for another program's lock
        Deadline waitUntil;
        FileDescriptor passedFile;  // came with the bytes received, for the ShareMemory request
        std::optional<SharedMemory> sharedMemory;
    };

    void accept();
    void outOfDescriptors(int error);
    void turnAway(FileDescriptor socket, const std::string& reason);
    std::size_t receive(Client& client);
    // Keeps the first file passed with received bytes for a ShareMemory request; closes the rest.
    static void keepPassedFile(Client& client, msghdr& message);
    ChassisService::Outcome shareMemory(Client& client, std::string_view payload);
    void flush(Client& client);
    void serve(Client& client);
    std::size_t handleFrames(Client& client);
    void answer(Client& client, protocol::MessageType type, const std::vector<char>& payload,
                std::uint32_t sequence);
    void disconnect(std::uint64_t clientId);
    int pollTimeout() const;

    ChassisService service_;
    ServedAlongside* alongside_ = nullptr;
    std::map<std::uint64_t, Client> clients_;
    std::uint64_t lastClientId_ = 0;
    FileDescriptor listener_;
    // Held in reserve: closed to take one connection when out of descriptors, to tell it so.
    FileDescriptor spare_;
    std::optional<std::chrono::steady_clock::time_point> acceptPausedUntil_;
    bool reportedFull_ = false;
    bool reportedOutOfDescriptors_ = false;
    std::string socketPath_;
    ReadyWait readyWait_;
};

}  // namespace kqsim
