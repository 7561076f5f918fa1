/*
 * Turns a channel's sample history into the points of a step line over a time window. Two binary
 * searches find the samples in play. Then either every sample becomes its own step, or, when there
 * are more samples than the width can show, each column is reduced to its lowest and highest
 * level. A final point holds the last level to the window's end.
 */
#include "output_trace.h"

#include <algorithm>
#include <cmath>

namespace kqsim {

namespace {

// Each new level starts with a vertical edge: the previous level repeated at the new time, then
// the new level. The first point has no edge.
void addStep(std::vector<TracePoint>& points, double time, double volts) {
    if (!points.empty()) points.push_back({time, points.back().volts});
    points.push_back({time, volts});
}

}  // namespace

std::vector<TracePoint> heldTrace(std::span<const OutputSample> samples, const TraceWindow& window) {
    std::vector<TracePoint> points;
    if (samples.empty() || !std::isfinite(window.start) || !std::isfinite(window.end) ||
        window.end <= window.start)
        return points;
    const auto seconds = [&](std::size_t i) { return secondsOf(samples[i].time); };
    const auto later = [](double time, const OutputSample& sample) { return time < secondsOf(sample.time); };
    // The first sample that counts: the last one at or before the window's start, else the oldest.
    const auto first = std::upper_bound(samples.begin(), samples.end(), window.start, later);
    // upper_bound finds the first sample strictly after the start, and stepping back one gives the
    // sample in force at the start. With samples at 1, 2 and 3 seconds and a start of 2.5, begin
    // is the sample at 2.
    const std::size_t begin =
        first == samples.begin() ? 0 : static_cast<std::size_t>(first - samples.begin()) - 1;
    const auto end = static_cast<std::size_t>(
        std::upper_bound(samples.begin(), samples.end(), window.end, later) - samples.begin());
    // This is empty when every sample comes after the window's end, since begin and end are then
    // both 0.
    if (begin >= end) return points;

    // A held sample takes two points; past half a column each, a column is its lowest and highest
    // level, which is all its pixels can show.
    const int columns = std::clamp(window.columns, 1, kMostTraceColumns);
    // With 1000 columns, up to 500 samples are drawn one step each; more than that are binned by
    // column.
    if (end - begin <= static_cast<std::size_t>(columns) / 2) {
        points.reserve(2 * (end - begin) + 1);
        for (std::size_t i = begin; i < end; ++i)
            addStep(points, std::max(seconds(i), window.start), samples[i].volts);
    } else {
        points.reserve(2 * static_cast<std::size_t>(columns) + 3);
        const double columnWidth = (window.end - window.start) / columns;
        std::size_t i = begin;
        while (i < end) {
            const double x = std::max(seconds(i), window.start);
            // Finds the end of the column that x falls in. With start 0, width 0.1 and x 0.25, x
            // is in column 2, which ends at 0.3.
            const double columnEnd =
                window.start + (std::floor((x - window.start) / columnWidth) + 1) * columnWidth;
            double low = samples[i].volts;
            double high = samples[i].volts;
            std::size_t j = i + 1;
            for (; j < end && seconds(j) < columnEnd; ++j) {
                low = std::min(low, samples[j].volts);
                high = std::max(high, samples[j].volts);
            }
            // The low and high points share the time of the column's first sample and together
            // draw its vertical bar.
            points.push_back({x, low});
            points.push_back({x, high});
            i = j;
        }
    }
    points.push_back({window.end, points.back().volts});
    return points;
}

}  // namespace kqsim
