// The trace an output view draws, made where the samples are kept: each level held until the next
// sample, cut to the window, thinned to two points a column when the samples are denser.
#include "output_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace kqsim {
namespace {

OutputSample sampleAt(double seconds, double volts) {
    return {SimClock::time_point(
                std::chrono::duration_cast<SimClock::duration>(std::chrono::duration<double>(seconds))),
            volts};
}

TEST(HeldTrace, HoldsEachLevelAndThinsWhatTheWidthCannotShow) {
    const std::vector<OutputSample> samples = {sampleAt(0.0, 5.0), sampleAt(1.0, 6.0), sampleAt(2.0, 7.0),
                                               sampleAt(3.0, 8.0)};
    // The level before the window starts it; each later sample is a step; the last holds to the end.
    EXPECT_EQ(
        heldTrace(samples, {1.5, 4.0, 100}),
        (std::vector<TracePoint>{{1.5, 6.0}, {2.0, 6.0}, {2.0, 7.0}, {3.0, 7.0}, {3.0, 8.0}, {4.0, 8.0}}));
    EXPECT_EQ(heldTrace(samples, {5.0, 6.0, 100}), (std::vector<TracePoint>{{5.0, 8.0}, {6.0, 8.0}}));
    EXPECT_TRUE(heldTrace({}, {0.0, 1.0, 100}).empty());
    EXPECT_TRUE(heldTrace(samples, {-2.0, -1.0, 100}).empty()) << "nothing played yet";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(heldTrace(samples, {nan, 4.0, 100}).empty());
    EXPECT_TRUE(heldTrace(samples, {4.0, 1.0, 100}).empty());

    // 4096 alternating samples on a plot 10 columns wide: two points a column, the extremes kept.
    std::vector<OutputSample> dense;
    for (int i = 0; i < 4096; ++i) dense.push_back(sampleAt(i * 1e-5, i % 2 == 0 ? -1.0 : 1.0));
    for (const int columns : {10, 0, -5, 1 << 30}) {
        const std::vector<TracePoint> thinned = heldTrace(dense, {0.0, 0.04096, columns});
        EXPECT_LE(thinned.size(), 2 * static_cast<std::size_t>(std::clamp(columns, 1, kMostTraceColumns)) + 3)
            << columns;
        const auto [low, high] =
            std::minmax_element(thinned.begin(), thinned.end(),
                                [](const TracePoint& a, const TracePoint& b) { return a.volts < b.volts; });
        EXPECT_EQ(low->volts, -1.0);
        EXPECT_EQ(high->volts, 1.0);
    }
}

}  // namespace
}  // namespace kqsim
