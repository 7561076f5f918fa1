#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "ui_axis_ticks.h"

namespace {

// Ticks at multiples of `step` from below `low` to above `high`; data on an end tick gets one more
// step beyond it, so no trace runs along the plot's border.
AxisTicks ticksOf(double low, double high, double step) {
    AxisTicks ticks;
    ticks.step = step;
    double first = std::floor(low / step);
    double top = std::ceil(high / step);
    if (first * step >= low) first -= 1.0;
    if (top * step <= high) top += 1.0;
    ticks.first = first * step;
    ticks.count = static_cast<int>(std::lround(top - first)) + 1;
    return ticks;
}

std::string labelFormat(const AxisTicks& ticks) {
    const double largest = std::max(std::abs(ticks.first), std::abs(ticks.last()));
    const int stepExponent = static_cast<int>(std::floor(std::log10(ticks.step)));
    // Fixed point while the labels stay within about eight characters.
    if (largest < 1e6 && stepExponent >= -5) return "%." + std::to_string(std::max(0, -stepExponent)) + "f";
    const int largestExponent = static_cast<int>(std::floor(std::log10(std::max(largest, ticks.step))));
    return "%." + std::to_string(std::clamp(largestExponent - stepExponent, 0, 15)) + "e";
}

}  // namespace

AxisTicks readableTicks(double low, double high, int wanted) {
    if (!std::isfinite(low) || !std::isfinite(high)) return {};
    if (low > high) std::swap(low, high);
    wanted = std::max(wanted, 3);
    // A flat trace gets room around its level: a tenth of it, or 1 around 0.
    const double magnitude = std::max(std::abs(low), std::abs(high));
    if (high - low <= magnitude * 1e-12) {
        const double room = magnitude > 0.0 ? magnitude * 0.1 : 1.0;
        low -= room;
        high += room;
    }
    // Halves first, so the widest finite data spans no infinite width.
    const double rough =
        std::max((high / 2 - low / 2) / (wanted - 1) * 2, std::numeric_limits<double>::min());
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Of the round steps near the rough one, the one whose tick count comes nearest to what is wanted;
    // the wider step when two come as near.
    AxisTicks best;
    int bestMiss = std::numeric_limits<int>::max();
    for (const double factor : {1.0, 2.0, 5.0, 10.0, 20.0}) {
        const AxisTicks ticks = ticksOf(low, high, factor * power);
        const int miss = std::abs(ticks.count - wanted);
        if (miss <= bestMiss) {
            best = ticks;
            bestMiss = miss;
        }
    }
    best.labelFormat = labelFormat(best);
    return best;
}
