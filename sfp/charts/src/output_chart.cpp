#include "output_chart.h"

#include <QChart>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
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

// Every redraw of the traces draws what lies under them again: the background, grid and axis lines,
// drawn once into pixmaps of their own, are only copied back.
void cacheLinesAndBackground(QGraphicsItem* parent) {
    for (QGraphicsItem* item : parent->childItems()) {
        if (item->cacheMode() == QGraphicsItem::NoCache &&
            (qgraphicsitem_cast<QGraphicsRectItem*>(item) != nullptr ||
             qgraphicsitem_cast<QGraphicsLineItem*>(item) != nullptr))
            item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
        cacheLinesAndBackground(item);
    }
}

// Every change of an axis lays the chart out and draws every trace again.
void setAxis(QValueAxis* axis, const AxisTicks& ticks) {
    if (axis->min() != ticks.first || axis->max() != ticks.last()) axis->setRange(ticks.first, ticks.last());
    if (axis->tickCount() != ticks.count) axis->setTickCount(ticks.count);
    if (const QString format = QString::fromStdString(ticks.labelFormat); axis->labelFormat() != format)
        axis->setLabelFormat(format);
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
}

int OutputChartView::plotWidth() const { return chart()->plotArea().toRect().width(); }

void OutputChartView::setTrace(std::size_t index, QList<QPointF> points) {
    traces_->setTrace(index, std::move(points));
}

void OutputChartView::showTrace(std::size_t index, bool shown) {
    if (index < entries_.size() && entries_[index]->isVisible() != shown) entries_[index]->setVisible(shown);
}

void OutputChartView::setTimeAxis(const AxisTicks& ticks, const QString& title) {
    setAxis(timeAxis_, ticks);
    if (timeAxis_->titleText() != title) timeAxis_->setTitleText(title);
}

void OutputChartView::setVoltsAxis(const AxisTicks& ticks) { setAxis(voltsAxis_, ticks); }

void OutputChartView::cacheGridAndBackground() { cacheLinesAndBackground(chart()); }
