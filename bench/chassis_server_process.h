// A chassis server (kq7120-chassis) of the benchmark's own, on a socket in a private temporary
// folder; stopped and the folder removed at the end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class BenchChassisServer {
public:
    BenchChassisServer() = default;
    ~BenchChassisServer();
    BenchChassisServer(const BenchChassisServer&) = delete;
    BenchChassisServer& operator=(const BenchChassisServer&) = delete;

    // Starts `program` with `options` after its socket and state folder, its standard error in
    // log(), and waits until its socket is there; false when it cannot be started.
    bool start(const std::string& program, const std::vector<std::string>& options = {});
    const std::string& socket() const { return socket_; }
    std::string log() const;

private:
    std::string folder_;
    std::string socket_;
    pid_t pid_ = -1;
};
