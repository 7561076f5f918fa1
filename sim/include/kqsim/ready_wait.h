// How the chassis server waits for its programs' requests, and a program for the server's answers.
// While they come back to back, it looks for them without sleeping for a short while before it
// sleeps in poll(): the other side's next message then finds this side awake, and neither pays for
// waking a sleeping CPU, which on a virtual machine costs more than the message itself. Once they
// come further apart than that while, it sleeps at once again, so a quiet peer costs no CPU.
#pragma once

#include <poll.h>
#include <sched.h>

#include <chrono>
#include <span>

namespace kqsim {

class ReadyWait {
public:
    ReadyWait();
    // How long to look before sleeping; zero always sleeps at once.
    explicit ReadyWait(std::chrono::microseconds lookFor);

    // Like poll(2): the number of descriptors ready, 0 when `timeoutMs` passed (give or take the
    // look), -1 with errno.
    int wait(std::span<pollfd> polled, int timeoutMs);
    // The same with `look(timeoutMs)` in place of poll(2): it may also take what it finds, so a
    // message that is there costs one call.
    template <typename Look>
    int waitUsing(Look look, int timeoutMs);
    // The next wait is for what takes the other side a while (the answer to a long request): it
    // sleeps at once, since looking would only spend the time it looks for.
    void expectLater() { lastCameSoon_ = false; }

private:
    std::chrono::microseconds lookFor_;
    bool lastCameSoon_ = false;  // the last wait ended within lookFor_: look the next time
};

template <typename Look>
int ReadyWait::waitUsing(Look look, int timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    if (lastCameSoon_ && timeoutMs != 0) {
        do {
            const int ready = look(0);
            if (ready != 0) return ready;
            // Whatever else waits for this CPU, perhaps the other side, runs first: so looking
            // costs nothing even when both sides share one CPU.
            ::sched_yield();
        } while (std::chrono::steady_clock::now() - start < lookFor_);
    }
    const int ready = look(timeoutMs);
    lastCameSoon_ = ready > 0 && std::chrono::steady_clock::now() - start < lookFor_;
    return ready;
}

}  // namespace kqsim
