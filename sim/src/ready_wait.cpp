#include "kqsim/ready_wait.h"

namespace kqsim {

namespace {

// Longer than the other side's turn between an answer and its next call, or between a request and
// its answer, when that side has to wake up for it: so a program calling in a loop, and the server
// answering it, find each other awake.
constexpr std::chrono::microseconds kLookFor{200};

}  // namespace

ReadyWait::ReadyWait() : ReadyWait(kLookFor) {}

ReadyWait::ReadyWait(std::chrono::microseconds lookFor) : lookFor_(lookFor) {}

int ReadyWait::wait(std::span<pollfd> polled, int timeoutMs) {
    return waitUsing([&](int timeout) { return ::poll(polled.data(), polled.size(), timeout); }, timeoutMs);
}

}  // namespace kqsim
