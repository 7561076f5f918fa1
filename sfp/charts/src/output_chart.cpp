#include "output_chart.h"

#include <QChart>
#include <QGraphicsLineItem>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <utility>

#include "trace_plot.h"

namespace {

QChart* newChart() {
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

// Every redraw of the traces draws the grid and axis lines under them again: drawn once into pixmaps
// of their own, they are only copied back.
void cacheLines(QGraphicsItem* parent) {
    for (QGraphicsItem* item : parent->childItems()) {
        if (item->cacheMode() == QGraphicsItem::NoCache &&
            qgraphicsitem_cast<QGraphicsLineItem*>(item) != nullptr)
            item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
        cacheLines(item);
    }
}

// Every change of an axis lays the chart out and draws every trace again. Whether it changed.
bool setAxis(QValueAxis* axis, const AxisTicks& ticks) {
    bool changed = false;
    if (axis->min() != ticks.first || axis->max() != ticks.last()) {
        axis->setRange(ticks.first, ticks.last());
        changed = true;
    }
    if (axis->tickCount() != ticks.count) {
        axis->setTickCount(ticks.count);
        changed = true;
    }
    if (const QString format = QString::fromStdString(ticks.labelFormat); axis->labelFormat() != format) {
        axis->setLabelFormat(format);
        changed = true;
    }
    return changed;
}

}  // namespace

// The view is made with its chart: a chart given later replaces one the view would release, not delete.
OutputChartView::OutputChartView(const std::vector<QString>& traceNames, QWidget* parent)
    : QChartView(newChart(), parent),
      timeAxis_(new QValueAxis(chart())),
      voltsAxis_(new QValueAxis(chart())) {
    QChart* chart = this->chart();
    voltsAxis_->setTitleText("Volts");
    chart->addAxis(timeAxis_, Qt::AlignBottom);
    chart->addAxis(voltsAxis_, Qt::AlignLeft);
    for (const QString& name : traceNames) {
        auto* series = new QLineSeries(chart);
        series->setName(name);
        chart->addSeries(series);
        series->attachAxis(timeAxis_);
        series->attachAxis(voltsAxis_);
        // It has no points to draw: see-through, the view leaves it out of every paint.
        series->setOpacity(0.0);
        entries_.push_back(series);
    }
    traces_ = new TracePlot(chart, timeAxis_, voltsAxis_, entries_);
    // Lines of no width are one pixel wide as well, but the scene finds where they lie without
    // outlining them, which it would otherwise do for every grid line at each redraw of the traces.
    for (QValueAxis* axis : {timeAxis_, voltsAxis_}) {
        for (auto [get, set] : {std::pair{&QValueAxis::gridLinePen, &QValueAxis::setGridLinePen},
                                std::pair{&QValueAxis::linePen, &QValueAxis::setLinePen}}) {
            QPen pen = (axis->*get)();
            pen.setWidth(0);
            (axis->*set)(pen);
        }
    }
    setObjectName("OutputChart");
    setRenderHint(QPainter::Antialiasing, false);
    // Nothing is drawn smoothed, so a redraw of the traces need not spill past the plot area.
    setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing);
    // The view paints the chart's plain white background itself, a fill where the chart would draw
    // a gradient (of white to white, with rounded corners), so nothing needs clearing before it.
    chart->setBackgroundVisible(false);
    setBackgroundBrush(Qt::white);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

int OutputChartView::plotWidth() const { return chart()->plotArea().toRect().width(); }

void OutputChartView::setTrace(std::size_t index, QList<QPointF> points) {
    traces_->setTrace(index, std::move(points));
}

void OutputChartView::showTrace(std::size_t index, bool shown) {
    if (index < entries_.size() && entries_[index]->isVisible() != shown) entries_[index]->setVisible(shown);
}

bool OutputChartView::setTimeAxis(const AxisTicks& ticks, const QString& title) {
    bool changed = setAxis(timeAxis_, ticks);
    if (timeAxis_->titleText() != title) {
        timeAxis_->setTitleText(title);
        changed = true;
    }
    return changed;
}

bool OutputChartView::setVoltsAxis(const AxisTicks& ticks) { return setAxis(voltsAxis_, ticks); }

void OutputChartView::cacheGridLines() { cacheLines(chart()); }
