// The line an output view draws of a channel: each sample held until the next one, as the DAC holds
// it, cut to a time window and thinned to what the plot's width can show. Made where the samples
// are kept, so a view asks for what it draws rather than for every sample.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "kqsim/kq_module_types.h"

namespace kqsim {

struct TracePoint {
    double seconds = 0.0;  // simulated time
    double volts = 0.0;
    friend bool operator==(const TracePoint&, const TracePoint&) = default;
};

// Wider than any screen; a window asking for more columns gets this many.
inline constexpr int kMostTraceColumns = 16384;

struct TraceWindow {
    double start = 0.0;  // seconds of simulated time
    double end = 0.0;    // now, usually
    int columns = 1000;  // the plot's width in pixels
};

// A caller's buffers for the traces of channels 1 to `channels`: channel c's points from index
// (c - 1) * maxPoints of times and volts on, at most maxPoints of them, their number in
// counts[c - 1].
struct TraceBuffers {
    double* times = nullptr;
    double* volts = nullptr;
    int maxPoints = 0;  // none below 0
    int* counts = nullptr;
    int channels = 0;

    std::size_t firstPointOf(int channel) const {
        return static_cast<std::size_t>(channel - 1) * static_cast<std::size_t>(maxPoints);
    }
};

// Points of the held output of `samples` (oldest first) from the window's start (or the first
// sample, when later) to its end. The sample before the window gives the level at its start. When
// more samples fall inside than one per two columns, each column is drawn as its lowest and highest
// level: at most 2 * columns + 3 points in all. Nothing for a window that is not a finite span.
std::vector<TracePoint> heldTrace(std::span<const OutputSample> samples, const TraceWindow& window);

}  // namespace kqsim
