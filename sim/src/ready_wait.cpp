#include "kqsim/ready_wait.h"

#include <errno.h>
#include <sched.h>
#include <sys/socket.h>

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

template <typename Look>
int ReadyWait::waitUsing(Look look, int timeoutMs) {
    const Clock::time_point start = Clock::now();
    if (lastCameSoon_ && timeoutMs != 0) {
        do {
            const int ready = look(0);
            if (ready != 0) return ready;
            // Whatever else waits for this CPU, perhaps the other side, runs first: so looking
            // costs nothing even when both sides share one CPU.
            ::sched_yield();
        } while (Clock::now() - start < lookFor_);
    }
    const int ready = look(timeoutMs);
    lastCameSoon_ = ready > 0 && Clock::now() - start < lookFor_;
    return ready;
}

int ReadyWait::wait(std::span<pollfd> polled, int timeoutMs) {
    return waitUsing([&](int timeout) { return ::poll(polled.data(), polled.size(), timeout); }, timeoutMs);
}

ssize_t ReadyWait::receive(int socket, void* into, std::size_t size, int timeoutMs) {
    ssize_t count = -1;
    const auto look = [&](int timeout) {
        if (timeout != 0) {
            pollfd polled{socket, POLLIN, 0};
            if (const int ready = ::poll(&polled, 1, timeout); ready <= 0) return ready;
        }
        count = ::recv(socket, into, size, MSG_DONTWAIT);
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : 1;
    };
    const int ready = waitUsing(look, timeoutMs);
    if (ready == 0) {
        errno = EAGAIN;
        return -1;
    }
    return ready < 0 ? -1 : count;  // poll's errno, or recv's result
}

}  // namespace kqsim
