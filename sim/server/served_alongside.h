// Another service the chassis server's thread runs beside its own socket (the VXI-11 server): its
// descriptors are polled with the server's, so its requests run whole, one at a time, in the order
// they arrive among everyone's, on the same modules.
#pragma once

#include <poll.h>

#include <chrono>
#include <optional>
#include <span>
#include <vector>

namespace kqsim {

class ServedAlongside {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~ServedAlongside() = default;

    // Appends the descriptors to poll, with the events wanted.
    virtual void addPolled(std::vector<pollfd>& polled) = 0;
    // What poll found on the descriptors addPolled appended, in their order.
    virtual void handlePolled(std::span<const pollfd> polled) = 0;
    // Once per turn of the loop, after the turn's requests: calls that wait for a lock, a reply or a
    // deadline try again (a lock may have gone meanwhile).
    virtual void afterTurn() = 0;
    // When the loop must turn again without an event; nothing for no limit.
    virtual std::optional<Clock::time_point> nextWake() const = 0;
};

}  // namespace kqsim
