// A chassis server's answer with the traces of a module's channels puts into a program's buffers
// what it gives and no more than was asked, whatever the server sends.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "chassis_protocol.h"
#include "kqsim/chassis_link.h"
#include "remote_link.h"

namespace kqsim {
namespace {

using protocol::PayloadWriter;

// Lets an answer claim a point count that differs from the points actually written, as the
// malformed cases need.
struct SentTrace {
    std::int32_t count;       // as the answer says
    std::int32_t pointsSent;  // the points that follow it
};

// Payload layout: the module's channel count, the number of channels given, then for each trace
// its count followed by `pointsSent` times (100, 101, …) and then `pointsSent` volts (-1, -2, …).
std::vector<char> answerWith(std::int32_t moduleChannels, std::int32_t given,
                             const std::vector<SentTrace>& traces) {
    PayloadWriter payload;
    payload.put(moduleChannels).put(given);
    for (const SentTrace& trace : traces) {
        payload.put(trace.count);
        for (std::int32_t i = 0; i < trace.pointsSent; ++i) payload.put(100.0 + i);
        for (std::int32_t i = 0; i < trace.pointsSent; ++i) payload.put(-1.0 - i);
    }
    return payload.take();
}

// `next` is the 1-based first channel asked for, and `channels` is updated from the answer (2 for
// the two-channel module). A module count of -1, or an empty answer, makes `takeTraces` return -1.
// Every answer that overruns what was asked, is negative or is shorter than it claims throws
// `ChassisConnectionLost`.
TEST(ServedTraces, AnAnswerIsTakenOnlyWithinWhatWasAsked) {
    constexpr int kPoints = 3;
    constexpr int kChannels = 4;
    struct Case {
        const char* what;
        std::vector<char> answer;
        int next;
        int given;  // -2: refused as garbage
        int channelsAfter;
    };
    const Case cases[] = {
        {"two whole channels", answerWith(16, 2, {{3, 3}, {1, 1}}), 1, 2, kChannels},
        {"the last channels asked", answerWith(16, 2, {{0, 0}, {2, 2}}), 3, 2, kChannels},
        {"a module of 2 channels", answerWith(2, 2, {{1, 1}, {1, 1}}), 1, 2, 2},
        {"not a KQ module", answerWith(-1, 0, {}), 1, -1, kChannels},
        {"more channels than asked", answerWith(16, 5, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}), 1, -2,
         kChannels},
        {"more channels than the module has", answerWith(2, 3, {{1, 1}, {1, 1}, {1, 1}}), 1, -2, 2},
        {"more points than asked", answerWith(16, 1, {{kPoints + 1, kPoints + 1}}), 1, -2, kChannels},
        {"a negative point count", answerWith(16, 1, {{-1, 0}}), 1, -2, kChannels},
        {"a negative channel count", answerWith(16, -1, {}), 1, -2, kChannels},
        {"no channel while some are left", answerWith(16, 0, {}), 1, -2, kChannels},
        {"fewer points than it says", answerWith(16, 1, {{3, 2}}), 1, -2, kChannels},
        {"fewer channels than it says", answerWith(16, 2, {{1, 1}}), 1, -2, kChannels},
        {"nothing at all", {}, 1, -1, kChannels},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Exactly the room the program has, so that a write past it is seen.
        std::vector<double> times(kChannels * kPoints, 0.0);
        std::vector<double> volts(kChannels * kPoints, 0.0);
        // Preset to -7 so that a count the answer should not touch still shows -7.
        std::vector<int> counts(kChannels, -7);
        const TraceBuffers into{times.data(), volts.data(), kPoints, counts.data(), kChannels};
        // Passed in as the channels asked for and read back as what the answer says the module
        // has.
        int channels = kChannels;
        if (test.given == -2) {
            EXPECT_THROW(takeTraces({test.answer.data(), test.answer.size()}, test.next, channels, into),
                         ChassisConnectionLost);
            continue;
        }
        EXPECT_EQ(takeTraces({test.answer.data(), test.answer.size()}, test.next, channels, into),
                  test.given);
        EXPECT_EQ(channels, test.channelsAfter);
        // Each given channel's points must sit at that channel's own offset in the shared buffers,
        // with the values `answerWith` wrote.
        for (int channel = test.next; channel < test.next + test.given; ++channel) {
            const int count = counts[static_cast<std::size_t>(channel - 1)];
            ASSERT_GE(count, 0);
            const std::size_t first = into.firstPointOf(channel);
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(times[first + static_cast<std::size_t>(i)], 100.0 + i);
                EXPECT_EQ(volts[first + static_cast<std::size_t>(i)], -1.0 - i);
            }
        }
        // When the answer starts past channel 1, channel 1's count must still hold its -7 preset.
        if (test.given > 0 && test.next > 1) {
            EXPECT_EQ(counts[0], -7) << "a channel not in the answer";
        }
    }
}

}  // namespace
}  // namespace kqsim
