/*
 * Reduces a series to at most two points per column for drawing. Short series pass through whole,
 * and longer ones keep each column's minimum and maximum in index order.
 */
#include "plot_columns.h"

#include <algorithm>

namespace sfpui {

QList<QPointF> columnExtremes(std::span<const double> values, int columns) {
    QList<QPointF> points;
    const std::size_t count = values.size();
    // A column count below 1 is treated as one column.
    const auto width = static_cast<std::size_t>(std::max(columns, 1));
    // At two values per column or fewer there is nothing to gain, so every value is returned; an
    // empty span gives an empty list.
    if (count <= 2 * width) {
        points.reserve(static_cast<qsizetype>(count));
        for (std::size_t i = 0; i < count; ++i) points.append({static_cast<double>(i), values[i]});
        return points;
    }
    points.reserve(static_cast<qsizetype>(2 * width));
    for (std::size_t column = 0; column < width; ++column) {
        // Integer division spreads the remainder over the columns: 10 values in 4 columns give
        // [0,2), [2,5), [5,7), [7,10).
        const std::size_t begin = column * count / width;
        const std::size_t end = (column + 1) * count / width;
        const auto [lowest, highest] = std::minmax_element(values.begin() + begin, values.begin() + end);
        const auto low = static_cast<std::size_t>(lowest - values.begin());
        const auto high = static_cast<std::size_t>(highest - values.begin());
        // Both extremes are appended lowest index first, so the line always runs left to right.
        for (const std::size_t i : {std::min(low, high), std::max(low, high)})
            points.append({static_cast<double>(i), values[i]});
    }
    return points;
}

}  // namespace sfpui
