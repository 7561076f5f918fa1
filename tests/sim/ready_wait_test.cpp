// The chassis server's wait for its descriptors and a program's for its answer: poll's and recv's
// answers, and no CPU spent while the other side is quiet.
#include "kqsim/ready_wait.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>

namespace kqsim {
namespace {

using namespace std::chrono_literals;

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(ends.data()), 0); }
    ~Pipe() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    void put() const { ASSERT_EQ(::write(ends[1], "x", 1), 1); }
    void take() const {
        char byte = 0;
        ASSERT_EQ(::read(ends[0], &byte, 1), 1);
    }
    std::array<int, 2> ends{};
};

std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST(ReadyWait, AnswersAsPollDoes) {
    Pipe pipe;
    ReadyWait wait(200us);
    std::array<pollfd, 1> polled{{{pipe.ends[0], POLLIN, 0}}};
    EXPECT_EQ(wait.wait(polled, 10), 0) << "nothing ready: the timeout passes";

    // Ready at once, and ready after looking (the previous answer came quickly), and while it
    // sleeps: each time exactly the descriptor that is ready.
    for (int call = 0; call < 3; ++call) {
        pipe.put();
        polled[0].revents = 0;
        EXPECT_EQ(wait.wait(polled, -1), 1);
        EXPECT_EQ(polled[0].revents, POLLIN);
        pipe.take();
    }
    std::thread writer([&] {
        std::this_thread::sleep_for(20ms);
        pipe.put();
    });
    polled[0].revents = 0;
    EXPECT_EQ(wait.wait(polled, 5000), 1);
    EXPECT_EQ(polled[0].revents, POLLIN);
    writer.join();
}

TEST(ReadyWait, ReceivesWhatComesAsRecvDoes) {
    std::array<int, 2> ends{};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()), 0);
    ReadyWait wait(200us);
    std::array<char, 8> into{};
    errno = 0;
    EXPECT_EQ(wait.receive(ends[0], into.data(), into.size(), 10), -1) << "nothing came";
    EXPECT_EQ(errno, EAGAIN);

    // There already, then after looking (the previous bytes came quickly), then while it sleeps.
    ASSERT_EQ(::send(ends[1], "abc", 3, 0), 3);
    EXPECT_EQ(wait.receive(ends[0], into.data(), into.size(), -1), 3);
    ASSERT_EQ(::send(ends[1], "defghijkl", 9, 0), 9);
    EXPECT_EQ(wait.receive(ends[0], into.data(), into.size(), -1), 8) << "no more than room for";
    EXPECT_EQ(std::string(into.data(), 8), "defghijk");
    EXPECT_EQ(wait.receive(ends[0], into.data(), into.size(), -1), 1);
    std::thread writer([&] {
        std::this_thread::sleep_for(20ms);
        ASSERT_EQ(::send(ends[1], "m", 1, 0), 1);
        ::close(ends[1]);
    });
    EXPECT_EQ(wait.receive(ends[0], into.data(), into.size(), 5000), 1);
    writer.join();
    EXPECT_EQ(wait.receive(ends[0], into.data(), into.size(), 5000), 0) << "the other end closed";
    ::close(ends[0]);
}

TEST(ReadyWait, QuietProgramsCostNoCpu) {
    // Right after answers that came back to back, a long quiet wait looks only briefly and then
    // sleeps: far less CPU than the time it waits.
    Pipe pipe;
    ReadyWait wait(200us);
    std::array<pollfd, 1> polled{{{pipe.ends[0], POLLIN, 0}}};
    for (int call = 0; call < 5; ++call) {
        pipe.put();
        ASSERT_EQ(wait.wait(polled, -1), 1);
        pipe.take();
    }
    const auto cpuBefore = threadCpuTime();
    EXPECT_EQ(wait.wait(polled, 300), 0);
    EXPECT_EQ(wait.wait(polled, 300), 0);
    EXPECT_LT(threadCpuTime() - cpuBefore, 100ms);
}

}  // namespace
}  // namespace kqsim
