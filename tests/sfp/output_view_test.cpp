// The "Simulated outputs" window and the main panel's note on the simulated chassis: what is
// plotted is what the simulated module's DAC did.
#include "output_view.h"

#include <gmock/gmock.h>

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QTimer>
#include <QValueAxis>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "chassis_server_process.h"
#include "front_panel_fixture.h"
#include "front_panel_state.h"
#include "kq7120.h"
#include "kqsim/kq_module.h"
#include "kqsim/mainframe_in_use.h"
#include "kqsim/sim_clock.h"
#include "panel_layout.h"
#include "trace_plot.h"
#include "ui_operator.h"

namespace sfptest {
namespace {

// Tests of the "Simulated outputs" window, the main panel's chassis note and the TracePlot item
// that draws the traces. The helpers find the chart inside the plot control, pick a channel's
// legend series by its "CH n" name and take the drawn points from the TracePlot child item rather
// than from the series. Under a manual simulation clock, playArbSequence makes sample times exact,
// so the plotted points can be matched to the module's recorded output. The last test draws a
// TracePlot on a bare chart with extreme and non-finite points and checks every pixel against the
// plot area, both for a full paint and for a clipped one.
std::string textValue(int panel, const char* control) {
    std::string text;
    EXPECT_EQ(GetCtrlVal(panel, control, &text), UI_SUCCESS) << control;
    return text;
}

// Returns nullptr when the plot control has no widget or no QChartView child, so callers must
// check.
QChart* viewChart() {
    QWidget* plot = GetCtrlWidget(outputViewPanel(), layout::kOutputViewPlot);
    auto* chartView = plot != nullptr ? plot->findChild<QChartView*>() : nullptr;
    return chartView != nullptr ? chartView->chart() : nullptr;
}

// A channel's legend entry.
QLineSeries* plotted(int channel) {
    QChart* chart = viewChart();
    if (chart == nullptr) return nullptr;
    for (QAbstractSeries* series : chart->series())
        if (series->name() == QString("CH %1").arg(channel)) return qobject_cast<QLineSeries*>(series);
    return nullptr;
}

// The points drawn for a channel.
QList<QPointF> tracePoints(int channel) {
    QChart* chart = viewChart();
    if (chart == nullptr) return {};
    for (QGraphicsItem* item : chart->childItems())
        if (const auto* traces = dynamic_cast<const TracePlot*>(item))
            return traces->trace(static_cast<std::size_t>(channel - 1));
    return {};
}

// Segment 0 = {1 V, 2 V}, segment 1 = {-1 V, -2 V, -3 V} on channel 1, one point per millisecond,
// played once in that order from now on.
void playArbSequence(ViSession session) {
    ASSERT_EQ(kq7120_setupClock(session, kq7120_ROSC_TIMER, kq7120_POSITIVE), VI_SUCCESS);
    // A timer period of 0.001 s gives one point per millisecond.
    ASSERT_EQ(kq7120_setupTimer(session, 0.001), VI_SUCCESS);
    const ViInt16 channel[] = {1};
    ASSERT_EQ(kq7120_setupScanMode(session, kq7120_SCAN_MODE_ARB, channel, 1), VI_SUCCESS);
    const std::vector<ViReal64> first = {1.0, 2.0};
    const std::vector<ViReal64> second = {-1.0, -2.0, -3.0};
    // Segment 0 gets two values and segment 1 gets three, each on the 20 V range.
    ASSERT_EQ(kq7120_arbLoadVoltage(session, 0, 1, kq7120_20VOLT_RANGE, first.data(), 2), VI_SUCCESS);
    ASSERT_EQ(kq7120_arbLoadVoltage(session, 1, 1, kq7120_20VOLT_RANGE, second.data(), 3), VI_SUCCESS);
    const ViInt16 sequence[] = {0, 1};
    ASSERT_EQ(kq7120_arbDefineSequence(session, sequence, 2), VI_SUCCESS);
    // The same parameters are set for both sequence steps.
    for (const ViInt16 step : {0, 1})
        ASSERT_EQ(kq7120_arbSetSeqParmsEx(session, step, kq7120_SEQ_AUTO_START, kq7120_SEQ_ASYNC_ADVANCE, 1,
                                          kq7120_SEQ_MARKER_OFF),
                  VI_SUCCESS);
    kqsim::SimClock::advance(std::chrono::milliseconds(1));
    ASSERT_EQ(kq7120_commandArb(session, kq7120_INITIATE), VI_SUCCESS);
}

TEST_F(FrontPanelTest, TheOutputViewPlotsTheSamplesOfAnArbSequence) {
    // The simulated clock moves only through advance() while this scope lives, so sample times are
    // exact.
    const kqsim::ManualClockScope manualClock;
    ASSERT_EQ(start(), VI_SUCCESS);
    EXPECT_EQ(textValue(mainPanel(), layout::kSimulatedChassisNote), "Simulated chassis");
    playArbSequence(frontPanel().instrHandle);
    // Five points at one per millisecond take 5 ms, so after 8 ms all levels have played and -3 V
    // is held.
    kqsim::SimClock::advance(std::chrono::milliseconds(8));

    ASSERT_EQ(OperateMenuItem(frontPanel().mainMenuBar, layout::kSimulatedOutputsEntry), UI_SUCCESS);
    ASSERT_NE(outputViewPanel(), 0);
    // Item 4 of the window selector gives the 20 ms view that the 0.02 s filter below assumes.
    ASSERT_EQ(OperateSelect(outputViewPanel(), layout::kOutputViewWindow, 4), UI_SUCCESS);  // 20 ms
    RefreshOutputView();

    ASSERT_NE(plotted(1), nullptr);
    const QList<QPointF> points = tracePoints(1);
    const double now = kqsim::secondsOf(kqsim::SimClock::now());
    const auto& module =
        dynamic_cast<const kqsim::KqModule&>(*kqsim::currentMainframe()->find(0, 24)->instrument);
    std::vector<double> levels;
    for (const kqsim::OutputSample& sample : module.recentOutput(1)) {
        const double time = kqsim::secondsOf(sample.time);
        // Only samples inside the 20 ms window can be on the plot.
        if (time < now - 0.02) continue;
        levels.push_back(sample.volts);
        // Times are plotted in milliseconds relative to now, so a sample taken 3 ms ago appears at
        // x = -3.
        const QPointF expected((time - now) * 1000.0, sample.volts);
        EXPECT_TRUE(std::any_of(points.begin(), points.end(),
                                [&](const QPointF& point) {
                                    return std::abs(point.x() - expected.x()) < 1e-9 &&
                                           std::abs(point.y() - expected.y()) < 1e-9;
                                }))
            << "sample at " << expected.x() << " ms, " << expected.y() << " V";
    }
    using ::testing::DoubleNear;
    constexpr double kStep = 0.001;  // the DAC's resolution on the 20 V range is 0.6 mV
    EXPECT_THAT(levels, ::testing::IsSupersetOf({DoubleNear(1.0, kStep), DoubleNear(2.0, kStep),
                                                 DoubleNear(-1.0, kStep), DoubleNear(-2.0, kStep),
                                                 DoubleNear(-3.0, kStep)}));
    ASSERT_FALSE(points.isEmpty());
    // The trace extends the last level to x = 0, the present.
    EXPECT_EQ(points.back().x(), 0.0) << "the last level holds until now";
    EXPECT_NEAR(points.back().y(), -3.0, kStep);
    // Channel 2's series exists but is hidden, because only channel 1 is selected.
    EXPECT_FALSE(plotted(2)->isVisible()) << "only the chosen channels are drawn";

    // The view stays live while a dialog dims the main panel.
    ASSERT_EQ(OperateMenuItem(frontPanel().mainMenuBar, layout::kSharedMenuEntry), UI_SUCCESS);
    EXPECT_EQ(panelDimmed(mainPanel()), 1);
    EXPECT_EQ(panelDimmed(outputViewPanel()), 0);
    QWidget* plot = GetCtrlWidget(outputViewPanel(), layout::kOutputViewPlot);
    auto* timer = plot->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());

    // Closing through the panel's own close path sets outputViewPanel() back to 0.
    ASSERT_EQ(OperateClosePanel(outputViewPanel()), UI_SUCCESS);
    EXPECT_EQ(outputViewPanel(), 0);
}

TEST_F(FrontPanelTest, TheMainPanelNamesTheChassisServer) {
    const kqvisatest::ChassisServerProcess server;
    const kqvisatest::UseChassisServer useServer(server.socketPath());
    ASSERT_EQ(start(), VI_SUCCESS);
    EXPECT_EQ(textValue(mainPanel(), layout::kSimulatedChassisNote),
              "Simulated chassis (server " + server.socketPath() + ")");
    // Starts at 0, so a failed read fails the visibility check.
    int visible = 0;
    ASSERT_EQ(GetMenuBarAttribute(frontPanel().mainMenuBar, layout::kSimulatedOutputsEntry, UI_ATTR_VISIBLE,
                                  &visible),
              UI_SUCCESS);
    EXPECT_EQ(visible, 1);

    // The window shows a level another program of the server could read back as well.
    ASSERT_EQ(OperateEnterValue(mainPanel(), "ChannelVoltage1", "2.5"), UI_SUCCESS);
    ASSERT_EQ(OperateMenuItem(frontPanel().mainMenuBar, layout::kSimulatedOutputsEntry), UI_SUCCESS);
    RefreshOutputView();
    const QList<QPointF> points = tracePoints(1);
    ASSERT_FALSE(points.isEmpty());
    // The level entered on the main panel is the last plotted point of channel 1.
    EXPECT_DOUBLE_EQ(points.back().y(), 2.5);
    DiscardPanel(outputViewPanel());
}

// Flat traces at different levels get a volts axis with a handful of round ticks.
TEST_F(FrontPanelTest, TheVoltsAxisOfFlatTracesHasAHandfulOfReadableTicks) {
    ASSERT_EQ(start(), VI_SUCCESS);
    // Channel 1 is set to 8.63 V and channel 2 to 2.5 V; channel 3 stays at 0 V, giving three flat
    // traces at different levels.
    ASSERT_EQ(OperateEnterValue(mainPanel(), "ChannelVoltage1", "8.63"), UI_SUCCESS);
    ASSERT_EQ(OperateEnterValue(mainPanel(), "ChannelVoltage2", "2.5"), UI_SUCCESS);
    ASSERT_EQ(OperateMenuItem(frontPanel().mainMenuBar, layout::kSimulatedOutputsEntry), UI_SUCCESS);
    for (const char* channel : {"ShowChannel1", "ShowChannel2", "ShowChannel3"})
        SetCtrlVal(outputViewPanel(), channel, 1);
    RefreshOutputView();
    ASSERT_FALSE(tracePoints(3).isEmpty());
    ASSERT_EQ(tracePoints(3).back().y(), 0.0);
    QWidget* plot = GetCtrlWidget(outputViewPanel(), layout::kOutputViewPlot);
    const auto axes = plot->findChild<QChartView*>()->chart()->axes(Qt::Vertical);
    // All traces share a single volts axis.
    ASSERT_EQ(axes.size(), 1);
    const auto* volts = qobject_cast<QValueAxis*>(axes.front());
    ASSERT_NE(volts, nullptr);
    // Between 3 and 8 ticks, a range that strictly encloses 0 to 8.63 V, and integer labels.
    EXPECT_GE(volts->tickCount(), 3);
    EXPECT_LE(volts->tickCount(), 8);
    EXPECT_LT(volts->min(), 0.0);
    EXPECT_GT(volts->max(), 8.63);
    EXPECT_EQ(volts->labelFormat(), "%.0f");
    DiscardPanel(outputViewPanel());
}

// Points far off the axes, or not numbers at all, are drawn as far as they reach into the plot area
// and never past it, also when only a part of it is painted; a hidden channel's trace is not drawn.
TEST(TracePlotTest, DrawsWithinThePlotAreaWhateverThePoints) {
    // The chart is built in a bare scene, without any panel, so the TracePlot can be tested on its
    // own.
    QGraphicsScene scene;
    // Once added, the chart is owned by the scene; the axes and series take the chart as their
    // parent.
    auto* chart = new QChart;
    scene.addItem(chart);
    auto* time = new QValueAxis(chart);
    auto* volts = new QValueAxis(chart);
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(volts, Qt::AlignLeft);
    time->setRange(0.0, 10.0);
    volts->setRange(0.0, 10.0);
    std::vector<QLineSeries*> entries;
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        auto* series = new QLineSeries(chart);
        chart->addSeries(series);
        series->setColor(colour);
        entries.push_back(series);
    }
    auto* traces = new TracePlot(chart, time, volts, entries);
    chart->resize(400, 300);
    // Lets the chart lay itself out so that plotArea() is no longer empty.
    QCoreApplication::processEvents();
    const QRectF area = chart->plotArea();
    ASSERT_FALSE(area.isEmpty());
    // The item covers exactly the plot area, which bounds everything it may paint.
    ASSERT_EQ(traces->boundingRect(), area);

    constexpr double kFar = 1e6;
    constexpr double kHuge = 1e300;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // With both axes at 0 to 10, the first two points make a diagonal through the whole area, and
    // (-5, 5) to (15, 5) make a level at 5 V; the NaN, infinite and 1e300 points must not draw
    // outside.
    traces->setTrace(0, {{-kFar, -kFar},
                         {kFar, kFar},
                         {5.0, nan},
                         {infinity, 5.0},
                         {5.0, -infinity},
                         {kHuge, -kHuge},
                         {-5.0, 5.0},
                         {15.0, 5.0}});
    // Trace 1 runs along x + y = 10 but is hidden, so (2, 8), a point on it, must show no blue.
    traces->setTrace(1, {{0.0, 10.0}, {10.0, 0.0}});
    entries[1]->setVisible(false);
    // setTrace keeps all eight points, the non-finite ones included.
    EXPECT_EQ(traces->trace(0).size(), 8);

    QImage canvas(chart->size().toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        // Painting needs no style option or widget here.
        traces->paint(&painter, nullptr, nullptr);
    }
    // Whether the pixels around a point of the axes hold the colour.
    const auto drawnAt = [&](double x, double y, QColor colour) {
        const QPoint centre = QPointF(area.left() + x * (area.width() - 1) / 10.0,
                                      area.top() + (10.0 - y) * (area.height() - 1) / 10.0)
                                  .toPoint();
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (canvas.pixelColor(centre + QPoint(dx, dy)) == colour) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(drawnAt(5.0, 5.0, Qt::red)) << "the diagonal and the level cross here";
    // The point (2, 2) lies on the diagonal.
    EXPECT_TRUE(drawnAt(2.0, 2.0, Qt::red));
    // The point (9, 5) lies on the 5 V level.
    EXPECT_TRUE(drawnAt(9.0, 5.0, Qt::red));
    EXPECT_FALSE(drawnAt(2.0, 8.0, Qt::blue)) << "the hidden channel's trace";
    // Any pixel more than one pixel outside the plot area must stay white.
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (!area.adjusted(-1, -1, 1, 1).contains(QPointF(x, y))) {
                ASSERT_EQ(canvas.pixelColor(x, y), QColor(Qt::white)) << x << ", " << y;
            }
        }
    }

    // Painted only in part, the same pixels there and none elsewhere.
    QImage partly(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    partly.fill(Qt::white);
    // The clip is the aligned plot area with its bottom edge raised by half the area's height,
    // which leaves only the upper half.
    const QRect clip = area.toAlignedRect().adjusted(0, 0, 0, -area.height() / 2);
    {
        QPainter painter(&partly);
        painter.setClipRect(clip);
        traces->paint(&painter, nullptr, nullptr);
    }
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            // Inside the clip, the pixels must match the full paint exactly; outside it, they must
            // stay white.
            const QColor expected = clip.contains(x, y) ? canvas.pixelColor(x, y) : QColor(Qt::white);
            ASSERT_EQ(partly.pixelColor(x, y), expected) << x << ", " << y;
        }
    }
}

}  // namespace
}  // namespace sfptest
