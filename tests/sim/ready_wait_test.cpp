// The chassis server's wait for its descriptors: poll's answers, and no CPU spent while the
// programs are quiet.
#include "kqsim/ready_wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <ctime>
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
