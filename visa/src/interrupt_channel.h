// The interrupt channel of a VXI-11 link: a TCP port of the client's own that the device connects to
// (create_intr_chan) and calls device_intr_srq on whenever the instrument requests service. Each call
// queues one service request event for the session.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "host_address.h"
#include "kqsim/deadline.h"

namespace kqvisa {

class InterruptChannel {
public:
    // Listens on `local` (the address the core connection comes from) at a free port for the device
    // at `device` (its port aside: connections from other addresses are closed at once); throws
    // VisaError when no socket can be had.
    InterruptChannel(const HostAddress& local, const HostAddress& device);
    // Stops listening and ends the connection and its thread.
    ~InterruptChannel();
    InterruptChannel(const InterruptChannel&) = delete;
    InterruptChannel& operator=(const InterruptChannel&) = delete;

    std::uint16_t port() const { return port_; }

    // Waits until a service request is queued (and takes it) or `deadline` passes (false).
    bool takeRequest(const kqsim::Deadline& deadline);
    void discardRequests();

private:
    void serve();
    // Reads device_intr_srq calls from one connection until it ends or the channel stops.
    void serveConnection(int connection);

    HostAddress device_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};  // a byte written here ends serve()
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::condition_variable requested_;
    std::size_t requests_ = 0;
    std::thread thread_;
};

}  // namespace kqvisa
