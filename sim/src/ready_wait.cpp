#include "kqsim/ready_wait.h"

#include <sched.h>

namespace kqsim {

namespace {

using Clock = std::chrono::steady_clock;

// Longer than the other side's turn between an answer and its next call, or between a request and
// its answer, when that side has to wake up for it: so a program calling in a loop, and the server
// answering it, find each other awake.
constexpr std::chrono::microseconds kLookFor{200};

}  // namespace

ReadyWait::ReadyWait() : ReadyWait(kLookFor) {}

ReadyWait::ReadyWait(std::chrono::microseconds lookFor) : lookFor_(lookFor) {}

int ReadyWait::wait(std::span<pollfd> polled, int timeoutMs) {
    const Clock::time_point start = Clock::now();
    if (lastCameSoon_ && timeoutMs != 0) {
        do {
            const int ready = ::poll(polled.data(), polled.size(), 0);
            if (ready != 0) return ready;
            // Whatever else waits for this CPU, perhaps the other side, runs first: so looking
            // costs nothing even when both sides share one CPU.
            ::sched_yield();
        } while (Clock::now() - start < lookFor_);
    }
    const int ready = ::poll(polled.data(), polled.size(), timeoutMs);
    lastCameSoon_ = ready > 0 && Clock::now() - start < lookFor_;
    return ready;
}

}  // namespace kqsim
