/*
 * Sets up a QValueAxis in one of two ways. showTicks uses fixed ticks taken from an AxisTicks,
 * while showIndexAxis uses a round tick interval anchored at 0.
 */
#include "value_axes.h"

#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace sfpui {

void showTicks(QValueAxis* axis, const AxisTicks& ticks) {
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setRange(ticks.first, ticks.last());
    axis->setTickCount(ticks.count);
    axis->setLabelFormat(QString::fromStdString(ticks.labelFormat));
}

void showIndexAxis(QValueAxis* axis, double first, double last) {
    // The range is at least one unit wide, so first 3 and last 3 give 3 to 4.
    last = std::max(last, first + 1);
    axis->setRange(first, last);
    const double wanted = std::max((last - first) / 4, 1.0);
    // For 0 to 100, wanted is 25 and power is 10. A factor of 2 gives 20, which is within 25, but
    // 5 gives 50, so the step is 20.
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    double step = power;
    for (const double factor : {2.0, 5.0})
        if (power * factor <= wanted) step = power * factor;
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
}

}  // namespace sfpui
