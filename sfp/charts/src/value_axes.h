// Setting up the value axes of the layer's plots.
#pragma once

#include "ui_axis_ticks.h"

class QValueAxis;

namespace sfpui {

// The axis spans the ticks, with their labels.
void showTicks(QValueAxis* axis, const AxisTicks& ticks);

// An axis of point numbers from `first` to `last`: whole numbers, ticks every 1, 2 or 5 times a power
// of ten, about four steps over the axis.
void showIndexAxis(QValueAxis* axis, double first, double last);

}  // namespace sfpui
