// The least a request through the chassis server can cost: a server process that only sends back
// what comes, and clients that wait for its answer as the chassis server's programs wait for theirs
// (kqsim::ReadyWait). One thread polls every connection, as the chassis server does.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "kqsim/ready_wait.h"

class EchoServer {
public:
    // Starts the server process on a socket in a private temporary folder; running() says whether it did.
    EchoServer();
    ~EchoServer();
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
    int stop_ = -1;  // the server ends when this end of its pipe closes
    pid_t pid_ = -1;
};

class EchoClient {
public:
    static constexpr std::size_t kMessage = 16;

    EchoClient() = default;
    ~EchoClient();
    EchoClient(const EchoClient&) = delete;
    EchoClient& operator=(const EchoClient&) = delete;

    bool connect(const std::string& path);
    // `count` round trips of kMessage bytes; false when the server has gone.
    bool roundTrips(int count);

private:
    int socket_ = -1;
    kqsim::ReadyWait wait_;
};
