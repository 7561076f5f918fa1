// How the chassis server waits for its programs' requests, and a program for the server's answers.
// While they come back to back, it looks for them without sleeping for a short while before it
// sleeps in poll(): the other side's next message then finds this side awake, and neither pays for
// waking a sleeping CPU, which on a virtual machine costs more than the message itself. Once they
// come further apart than that while, it sleeps at once again, so a quiet peer costs no CPU.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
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
    // Waits as wait() does for bytes on `socket` and receives up to `size` of them: looking is
    // receiving, so bytes already there cost one call. recv(2)'s result; -1 with errno EAGAIN when
    // none came within `timeoutMs`.
    ssize_t receive(int socket, void* into, std::size_t size, int timeoutMs);
    // The next wait is for what takes the other side a while (the answer to a long request): it
    // sleeps at once, since looking would only spend the time it looks for.
    void expectLater() { lastCameSoon_ = false; }

private:
    // `look(timeoutMs)` looks once, as poll(2) would.
    template <typename Look>
    int waitUsing(Look look, int timeoutMs);

    std::chrono::microseconds lookFor_;
    bool lastCameSoon_ = false;  // the last wait ended within lookFor_: look the next time
};

}  // namespace kqsim
