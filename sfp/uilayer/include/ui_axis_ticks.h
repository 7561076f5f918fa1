// Readable axes for plots: a handful of round ticks (1, 2 or 5 times a power of ten) that span the data,
// whatever the data: one value, a flat trace, traces at different levels, huge and tiny ranges.
#pragma once

#include <string>

struct AxisTicks {
    double first = -1.0;  // the axis' lowest value, a tick
    double step = 1.0;    // from one tick to the next
    int count = 3;        // ticks, first and last included
    // printf format of a tick label (for a Qt Charts value axis): as many decimals as tell neighbouring
    // ticks apart, in exponent form where fixed-point digits would run long.
    std::string labelFormat = "%.0f";

    double last() const { return first + step * (count - 1); }
};

// Ticks for data from `low` to `high` (in either order), about `wanted` of them (at least 3 are
// asked for). Data that is not finite gives the axis -1 to 1.
AxisTicks readableTicks(double low, double high, int wanted = 5);
