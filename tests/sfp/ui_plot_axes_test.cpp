// Plot axes with a handful of readable ticks for any data, and long series drawn whole in a plot of
// limited width.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "plot_columns.h"
#include "ui_axis_ticks.h"

namespace sfptest {
namespace {

// Prints the value of tick index, first plus step times index, with the axis's own printf format.
// With first -5 and step 5, index 3 gives 10.
std::string tickLabel(const AxisTicks& ticks, int index) {
    char text[64];
    std::snprintf(text, sizeof text, ticks.labelFormat.c_str(), ticks.first + ticks.step * index);
    return text;
}

TEST(AxisTicksTest, AHandfulOfReadableTicksSpanAnyData) {
    struct Case {
        const char* shape;
        double low;
        double high;
    };
    const Case cases[] = {
        {"flat traces at different levels", 0.0, 8.63},
        {"one flat trace", 2.5, 2.5},
        {"a flat trace at 0 V", 0.0, 0.0},
        {"a single negative sample", -7.25, -7.25},
        {"the whole 20 V range", -20.0, 19.9993896484375},
        {"negative levels", -9.5, -0.25},
        {"given high first", 8.63, 0.0},
        {"a tiny range far from 0", 5.0, 5.0 + 1e-9},
        {"tiny values", 1e-12, 3e-12},
        {"huge values", 1e12, 1.5e12},
        {"a huge range", -1e300, 1e300},
    };
    for (const Case& c : cases) {
        const AxisTicks ticks = readableTicks(c.low, c.high);
        // Bounds may come high first, so the checks use the sorted pair.
        const double low = std::min(c.low, c.high);
        const double high = std::max(c.low, c.high);
        EXPECT_GE(ticks.count, 3) << c.shape;
        EXPECT_LE(ticks.count, 8) << c.shape;
        EXPECT_GT(ticks.step, 0.0) << c.shape;
        // The bounds are strict: even a flat trace such as 2.5 to 2.5 lies between ticks, never on
        // the first or last one.
        EXPECT_LT(ticks.first, low) << c.shape << ": no trace on the lower border";
        EXPECT_GT(ticks.last(), high) << c.shape << ": no trace on the upper border";
        // A round step: 1, 2 or 5 times a power of ten.
        const double mantissa = ticks.step / std::pow(10.0, std::floor(std::log10(ticks.step)));
        EXPECT_THAT(mantissa, testing::AnyOf(testing::DoubleNear(1.0, 1e-9), testing::DoubleNear(2.0, 1e-9),
                                             testing::DoubleNear(5.0, 1e-9)))
            << c.shape;
        std::set<std::string> labels;
        for (int i = 0; i < ticks.count; ++i) {
            const std::string label = tickLabel(ticks, i);
            EXPECT_LE(label.size(), 16u) << c.shape << ": " << label;
            labels.insert(label);
        }
        // The set drops equal strings, so fewer labels than ticks means two ticks printed alike, a
        // risk for tiny steps far from zero such as 5 to 5 + 1e-9.
        EXPECT_EQ(labels.size(), static_cast<std::size_t>(ticks.count))
            << c.shape << ": labels tell ticks apart";
    }

    const AxisTicks levels = readableTicks(0.0, 8.63);
    std::vector<std::string> labels;
    for (int i = 0; i < levels.count; ++i) labels.push_back(tickLabel(levels, i));
    // 0 to 8.63 takes a step of 5 from -5 to 10, so both bounds lie strictly inside.
    EXPECT_THAT(labels, testing::ElementsAre("-5", "0", "5", "10"));
    // With a NaN low bound and a high of 1.0, the axis runs from -1 to 1.
    const AxisTicks unknown = readableTicks(std::nan(""), 1.0);
    EXPECT_EQ(unknown.first, -1.0);
    EXPECT_EQ(unknown.last(), 1.0);
}

TEST(PlotColumnsTest, ALongSeriesIsDrawnWholeAsEachColumnsExtremes) {
    std::vector<double> values(3000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::sin(static_cast<double>(i) / 100.0);
    values[1234] = 9.0;  // a spike one point wide
    values[2999] = -9.0;

    // 3000 points over 100 columns give 200 points, two per column, each keeping its index in the
    // series as x.
    const QList<QPointF> drawn = sfpui::columnExtremes(values, 100);
    EXPECT_EQ(drawn.size(), 200);
    EXPECT_TRUE(drawn.contains(QPointF(1234, 9.0)));
    EXPECT_TRUE(drawn.contains(QPointF(2999, -9.0))) << "up to the last point";
    EXPECT_EQ(drawn.front().x(), 0.0);
    for (qsizetype i = 1; i < drawn.size(); ++i) EXPECT_LE(drawn[i - 1].x(), drawn[i].x()) << "in order";

    const std::vector<double> few = {1.0, -1.0, 2.0};
    // A series shorter than the column count comes back point for point, and an empty one gives no
    // points.
    EXPECT_EQ(sfpui::columnExtremes(few, 100), (QList<QPointF>{{0, 1.0}, {1, -1.0}, {2, 2.0}}));
    EXPECT_TRUE(sfpui::columnExtremes({}, 100).isEmpty());
}

}  // namespace
}  // namespace sfptest
